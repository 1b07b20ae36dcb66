#include "widgets/move_grab_watch.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QWidget>

namespace zerdan::widgets {

TMoveGrabWatch::TMoveGrabWatch(QWidget* window) : QObject(window), window_(window) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

TMoveGrabWatch::~TMoveGrabWatch() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

void TMoveGrabWatch::Arm() { armed_ = true; }

void TMoveGrabWatch::SetHeld(bool held) {
  if (held == held_) return;
  held_ = held;
  emit HeldChanged(held);
}

bool TMoveGrabWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const uint8_t kind = event->response_type & 0x7f;
  if (kind != XCB_FOCUS_IN && kind != XCB_FOCUS_OUT) return false;
  // Focus-in and focus-out events share one layout.
  const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
  if (focus->event != static_cast<xcb_window_t>(window_->internalWinId()) ||
      focus->detail == XCB_NOTIFY_DETAIL_POINTER)
    return false;
  if (kind == XCB_FOCUS_OUT && focus->mode == XCB_NOTIFY_MODE_GRAB) {
    // The keyboard was taken while the window had it: by the move, if one was just asked for.
    if (armed_) SetHeld(true);
  } else {
    // The grab ended, or the focus really changed: the window's own state counts again.
    armed_ = false;
    SetHeld(false);
  }
  return false;
}

}  // namespace zerdan::widgets
