#pragma once

// What screen readers are told about the window. Qt's own line-edit accessibility can spin for
// ever on word and sentence queries at the end of the text and reports text attributes in runs
// that hide the last character, so the display answers through an interface of our own; the
// window is a frame under its title, and the dialogs it opens say that they are modal.

#include <QString>

class QLineEdit;
class QWidget;

namespace zerdan::app {

// Installs the interfaces above; once per process, before the first window is shown.
void InstallAccessibility();

// Tells listeners what a key just did to the display (the new text, or the operation waiting
// for its second number). Typing in the display clears it, since the text then speaks for itself.
// Screen readers voice such a change only on the focused object, so while a keypad key holds the
// focus, that key's description carries the report until it loses the focus again.
void AnnounceDisplay(QLineEdit* display, const QString& status);

// Gives a key back its own description once it no longer carries a report.
void RestoreKeyDescription(QWidget* key);

// Drops the last announcement without a word.
void ForgetAnnouncement(QLineEdit* display);

// What the display is called and what it is, for a listener.
QString DisplaySpokenName();
QString DisplayDescription();

}  // namespace zerdan::app
