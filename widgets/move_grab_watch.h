#pragma once

// Some X11 window managers (openbox, xfwm4) take the keyboard while they move or resize a window,
// so the window receives a focus-out and counts as inactive until the move ends, though the user
// is busy with it. This watch tells such a grab, begun by a move or resize that the window asked
// for, from a real change of focus, so that the window keeps its active look through the move.

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWidget;

namespace zerdan::widgets {

class TMoveGrabWatch : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  // Watches the focus events of the top-level `window`.
  explicit TMoveGrabWatch(QWidget* window);
  ~TMoveGrabWatch() override;

  // The window has just handed a move or resize to the window manager.
  void Arm();
  // The window manager holds the keyboard for that move: the window still has the focus.
  bool Held() const { return held_; }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 signals:
  void HeldChanged(bool held);

 private:
  void SetHeld(bool held);

  QWidget* window_;
  bool armed_ = false;
  bool held_ = false;
};

}  // namespace zerdan::widgets
