#pragma once

// Moves the window by a drag on its title bar: through the window manager or compositor where
// there is one, by itself where there is none. The window follows the pointer exactly, from the
// press on: the pointer keeps its place on the title. A maximised window is restored under the
// pointer once the drag really starts, keeping the pointer's place along the title. A second
// press of a double click starts no move, so the double click reaches the bar.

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

 signals:
  // The window manager or compositor has taken the move over.
  void SystemMoveStarted();
  // The bar was double-clicked.
  void DoubleClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class State { Idle, Pressed, MaximisedPressed, ManualMove, SystemMove };
  void Press(const QMouseEvent& event);
  void Move(const QMouseEvent& event);
  // Hands the move to the system, or moves the window itself from the press on.
  void StartMove(const QPoint& global);
  void RestoreUnderPointer(const QPoint& global);

  QWidget* bar_;
  State state_ = State::Idle;
  QPoint press_global_;
  QPoint window_origin_;
  // The last press, to tell the second press of a double click.
  bool had_press_ = false;
  quint64 last_press_time_ = 0;
  QPoint last_press_global_;
};

}  // namespace zerdan::widgets
