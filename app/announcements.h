#pragma once

// What a key did, said to screen readers at once, wherever the focus is, without moving it.
//
// Qt 6.4 sends a change of a name or description without the new text, and Orca 43 drops such a
// change; it also voices text changes only in the object that has the focus. What it does voice
// anywhere is a notification appearing inside a status bar: its name, without a role. So the
// window keeps a status bar of no size, and every message is a notification shown in it.

#include <QString>
#include <QStringList>

class QAccessibleInterface;
class QLineEdit;
class QObject;
class QWidget;

namespace zerdan::widgets {
class TGradientCaption;
}

namespace zerdan::app {

// Says `text` in the status bar of the window that `window` sits in.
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

// Starts watching the user's keys and clicks, which decide what a reader says by itself; once
// per process, with the application.
void WatchInputForAnnouncements();

// The status bar and its notifications as readers see them; null for any other object.
QAccessibleInterface* AnnouncementAccessible(const QString& class_name, QObject* object);

}  // namespace zerdan::app
