#include "widgets/title_drag.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>
#include <cmath>

#include "widgets/platform.h"
#include "widgets/x11.h"

namespace zerdan::widgets {

TTitleDrag::TTitleDrag(QWidget* bar) : QObject(bar), bar_(bar) { bar->installEventFilter(this); }

bool TTitleDrag::eventFilter(QObject* watched, QEvent* event) {
  if (watched != bar_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto& mouse = static_cast<const QMouseEvent&>(*event);
      if (mouse.button() != Qt::LeftButton) break;
      Press(mouse);
      return true;
    }
    case QEvent::MouseMove: {
      const auto& mouse = static_cast<const QMouseEvent&>(*event);
      if (state_ == State::Idle || !(mouse.buttons() & Qt::LeftButton)) break;
      Move(mouse);
      return true;
    }
    case QEvent::MouseButtonRelease:
      // A release that reached the window was released before the manager took the move: it
      // would follow the pointer until the next click.
      if (state_ == State::SystemMove) CancelSystemMoveResize(*bar_->window());
      state_ = State::Idle;
      break;
    case QEvent::MouseButtonDblClick:
      // Qt gives a double click's second press as this.
      if (static_cast<const QMouseEvent*>(event)->button() != Qt::LeftButton) break;
      state_ = State::Idle;
      had_press_ = false;
      emit DoubleClicked();
      return true;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void TTitleDrag::Press(const QMouseEvent& event) {
  const QPoint global = event.globalPosition().toPoint();
  const quint64 time = event.timestamp();
  const QStyleHints* hints = QGuiApplication::styleHints();
  // Once the system took the first click's release, Qt gives the second press as a plain press:
  // it is told by its time and place.
  const bool second_click =
      had_press_ &&
      time - last_press_time_ < static_cast<quint64>(hints->mouseDoubleClickInterval()) &&
      (global - last_press_global_).manhattanLength() <= QApplication::startDragDistance();
  had_press_ = !second_click;
  last_press_time_ = time;
  last_press_global_ = global;
  press_global_ = global;
  QWidget* window = bar_->window();
  window_origin_ = window->pos();
  if (second_click) {
    state_ = State::Idle;
    emit DoubleClicked();
    return;
  }
  if (window->isMaximized() || window->isFullScreen()) {
    // Restored only once the pointer really drags: a click leaves it as it is.
    state_ = State::MaximisedPressed;
    return;
  }
  if (!CanPlaceWindows()) {
    // The compositor takes the pointer where it is when asked, so it is asked at once.
    StartMove(global);
    return;
  }
  // A window manager is asked once the pointer moves with the button held: a click stays a
  // click, and it has the button to end the move with.
  state_ = State::Pressed;
}

void TTitleDrag::Move(const QMouseEvent& event) {
  const QPoint global = event.globalPosition().toPoint();
  switch (state_) {
    case State::ManualMove:
      bar_->window()->move(window_origin_ + (global - press_global_));
      break;
    case State::Pressed:
      if (global != press_global_) StartMove(global);
      break;
    case State::MaximisedPressed:
      if ((global - press_global_).manhattanLength() >= QApplication::startDragDistance())
        RestoreUnderPointer(global);
      break;
    case State::Idle:
    case State::SystemMove:
      break;
  }
}

void TTitleDrag::StartMove(const QPoint& global) {
  QWidget* window = bar_->window();
  QWindow* handle = window->windowHandle();
  const QPoint place = window_origin_ + (global - press_global_);
  if (CanPlaceWindows()) {
    // The window catches up with the pointer, and the manager takes the move over once the
    // window is there: managers take the window's place as they find it (KWin) and the
    // pointer's either as named (openbox) or as they find it (KWin), so both must agree.
    window->move(place);
    AwaitPlacement(*window, place);
    if (StartSystemMove(*window, global)) {
      state_ = State::SystemMove;
      emit SystemMoveStarted();
      return;
    }
  } else if (handle != nullptr && handle->startSystemMove()) {
    state_ = State::SystemMove;
    emit SystemMoveStarted();
    return;
  }
  // No window manager to ask: the window follows the pointer itself.
  state_ = State::ManualMove;
  window->move(place);
}

void TTitleDrag::RestoreUnderPointer(const QPoint& global) {
  QWidget* window = bar_->window();
  if (!CanPlaceWindows()) {
    // A compositor restores a maximised window it is asked to move under the pointer itself,
    // as it does its own.
    if (QWindow* handle = window->windowHandle(); handle != nullptr && handle->startSystemMove())
      emit SystemMoveStarted();
    state_ = State::Idle;
    return;
  }
  const QRect maximised = window->geometry();
  const QSize normal =
      window->normalGeometry().isValid() ? window->normalGeometry().size() : window->sizeHint();
  // The pointer keeps its place along the title, in proportion, and its height on it.
  const double along =
      maximised.width() > 0 ? double(press_global_.x() - maximised.left()) / maximised.width() : 0;
  const QPoint top_left(global.x() - static_cast<int>(std::lround(along * normal.width())),
                        global.y() - (press_global_.y() - maximised.top()));
  window->showNormal();
  window->setGeometry(QRect(top_left, normal));
  press_global_ = global;
  window_origin_ = top_left;
  StartMove(global);
}

}  // namespace zerdan::widgets
