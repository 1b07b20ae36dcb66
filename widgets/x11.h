#pragma once

// The few requests to an X11 window manager that Qt does not make. Each does nothing, or answers
// nothing, off X11 or where no window manager supports it.

#include <QMargins>
#include <QPoint>
#include <optional>

class QWidget;

namespace zerdan::widgets {

// Asks the window manager to move `window` with the pointer, which is now at `pointer` with its
// first button held. Unlike Qt, which names the pointer's place as it was when the window last
// saw it, this names where it is, so a window just moved to catch up with the pointer keeps its
// place under it. False when the window manager cannot do it (or this is not X11).
bool StartSystemMove(const QWidget& window, const QPoint& pointer);

// Gives `window` the keyboard where no window manager runs to do it. Qt's own request names the
// time of the last event it saw, and the server ignores it when the focus changed since (as it
// does when a box that had the keyboard unmaps). False where a window manager runs, or off X11.
bool FocusWithoutWindowManager(const QWidget& window);

// The frame the window manager has put around `window`, as it says; nothing before it has.
std::optional<QMargins> FrameExtents(const QWidget& window);

// Waits, at most `timeout_ms`, until the window manager has put the top left corner of the
// frameless `window` at `top_left`; false if it has not by then.
bool AwaitPlacement(const QWidget& window, const QPoint& top_left, int timeout_ms = 200);

// Ends a move or resize that the window manager began at the window's request.
void CancelSystemMoveResize(const QWidget& window);

// The frame the window manager will put around `window` once it maps, asked for before it maps;
// nothing when no window manager answers within `timeout_ms`, or there is none. A manager that
// did not answer once is not asked again.
std::optional<QMargins> RequestFrameExtents(QWidget& window, int timeout_ms = 250);

}  // namespace zerdan::widgets
