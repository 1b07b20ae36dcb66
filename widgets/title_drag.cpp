#include "widgets/title_drag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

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
      if (!pressed_ || !(mouse.buttons() & Qt::LeftButton)) break;
      Move(mouse);
      return true;
    }
    case QEvent::MouseButtonRelease:
      pressed_ = false;
      manual_move_ = false;
      break;
    case QEvent::MouseButtonDblClick:
      // The bar maximises or restores; no drag follows.
      pressed_ = false;
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void TTitleDrag::Press(const QMouseEvent& event) {
  pressed_ = true;
  manual_move_ = false;
  press_global_ = event.globalPosition().toPoint();
  window_origin_ = bar_->window()->pos();
}

void TTitleDrag::Move(const QMouseEvent& event) {
  QWidget* window = bar_->window();
  const QPoint global = event.globalPosition().toPoint();
  if (manual_move_) {
    window->move(window_origin_ + (global - press_global_));
    return;
  }
  // The move starts only once the mouse really drags, so a double click still reaches the bar.
  if ((global - press_global_).manhattanLength() < QApplication::startDragDistance()) return;
  QWindow* handle = window->windowHandle();
  if (window->isMaximized()) return;
  if (handle != nullptr && handle->startSystemMove()) {
    pressed_ = false;
  } else {
    manual_move_ = true;  // no window manager to ask: move it ourselves
    window->move(window_origin_ + (global - press_global_));
  }
}

}  // namespace zerdan::widgets
