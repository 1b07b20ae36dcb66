#pragma once

// The program's end in order when the system asks for it: SIGTERM (a logout, a service manager,
// kill), SIGHUP (the session or terminal gone) and SIGINT (Ctrl+C in a terminal) close the window
// as its close button does, so the spreadsheet key's office and its files go with the program.
// The handler only wakes the event loop; a second signal of the same kind ends the program at once.

class QWidget;

namespace zerdan::app {

// From the event loop, each of those signals closes `window`. Call once, before the loop runs.
void CloseOnEndSignals(QWidget& window);

}  // namespace zerdan::app
