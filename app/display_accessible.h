#pragma once

// The display as screen readers see it. Qt's own line-edit accessibility can spin for ever on word
// and sentence queries at the end of the text and reports text attributes in runs that hide the
// last character, so the display answers through an interface of its own, one that answers every
// query at once however long the text.

class QAccessibleInterface;
class QLineEdit;

namespace zerdan::app {

QAccessibleInterface* MakeDisplayAccessible(QLineEdit* display);

}  // namespace zerdan::app
