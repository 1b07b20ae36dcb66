#pragma once

// A modal box of the program's window, as a box on the user's desktop should be: centred over the
// window, frame included, where the program may place it (X11); transient for the window
// everywhere, so that a compositor that places boxes puts it over the window (Wayland); there
// drawn under a title bar of the program's own, the whole title and a close button, instead of
// the toolkit's frame with its minimise and maximise buttons. It takes the keyboard back whenever
// the blocked window is activated, and answers Enter and Escape while a compositor leaves the
// keyboard with the blocked window; it hands the keyboard back to the window when it closes, also
// where no window manager would.

class QDialog;

namespace zerdan::widgets {

// Called once for each box, before it is first shown; its parent widget is in the window it
// belongs to.
void PrepareModalBox(QDialog& box);

}  // namespace zerdan::widgets
