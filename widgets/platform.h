#pragma once

// What the window system lets a program do with its own windows.

namespace zerdan::widgets {

// False where a program cannot place its windows on the screen (Wayland: the compositor places
// them, and a window cannot even learn where it is); true on X11 and off screen.
bool CanPlaceWindows();

}  // namespace zerdan::widgets
