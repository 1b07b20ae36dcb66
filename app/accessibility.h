#pragma once

// What screen readers are told about the window. Qt's own line-edit accessibility can spin for
// ever on word and sentence queries at the end of the text and reports text attributes in runs
// that hide the last character, so the display answers through an interface of our own, one that
// answers every query at once however long the text; the window is a frame under its title, the
// dialogs it opens say that they are modal, and the window menu's entries say what and where they
// are. What a key did is said through announcements (below).

#include <QString>
#include <QStringList>

class QLineEdit;
class QWidget;

namespace zerdan::widgets {
class TGradientCaption;
}

namespace zerdan::app {

// Installs the interfaces above; once per process, before the first window is shown.
void InstallAccessibility();

// Says `text` to screen readers at once, wherever the focus is, without moving it.
//
// Qt 6.4 sends a change of a name or description without the new text, and Orca 43 drops such a
// change; it also voices text changes only in the object that has the focus. What it does voice
// anywhere is a notification appearing inside a status bar: its name, without a role. So the
// window keeps a status bar of no size, and every message is a notification shown in it.
void Announce(QWidget* window, const QString& text);

// The messages still held by the window's status bar, oldest first (for tests).
QStringList Announcements(const QWidget* window);

// Tells listeners what a key just did: `report` if given, else the display's new text, or that
// the display is empty; `before` and `caret_before` are the display's text and caret before the
// key. Nothing is said that the screen reader reads by itself from the change of a focused
// display: a new text after Return, or the line after a click that moved the caret.
void AnnounceDisplay(QLineEdit* display, const QString& before, int caret_before,
                     const QString& report);

// Says when the title bar's window menu opens and what its keyboard Move and Size do and how
// they end.
void AnnounceWindowMenuAndMoves(widgets::TGradientCaption* title_bar);

// What the display is called and what it is, for a listener.
QString DisplaySpokenName();
QString DisplayDescription();

}  // namespace zerdan::app
