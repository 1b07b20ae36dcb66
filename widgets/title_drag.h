#pragma once

// Moves the window by a drag on its title bar: through the window manager where there is one, by
// itself where there is none. The drag starts only once the mouse really moves, so that a double
// click still reaches the bar.

#include <QObject>
#include <QPoint>

class QMouseEvent;
class QWidget;

namespace zerdan::widgets {

class TTitleDrag : public QObject {
  Q_OBJECT
 public:
  // Watches the mouse on `bar`, a widget at the top of the window it moves.
  explicit TTitleDrag(QWidget* bar);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Press(const QMouseEvent& event);
  void Move(const QMouseEvent& event);

  QWidget* bar_;
  // The press point, and the window's origin when the system will not move it.
  bool pressed_ = false;
  bool manual_move_ = false;
  QPoint press_global_;
  QPoint window_origin_;
};

}  // namespace zerdan::widgets
