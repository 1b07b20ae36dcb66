#include "widgets/keyboard_window_adjuster.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

#include "widgets/platform.h"

namespace zerdan::widgets {

TKeyboardWindowAdjuster::TKeyboardWindowAdjuster(QWidget* anchor)
    : QObject(anchor), anchor_(anchor) {}

TKeyboardWindowAdjuster::~TKeyboardWindowAdjuster() {
  if (mode_ != Mode::None) qApp->removeEventFilter(this);
}

void TKeyboardWindowAdjuster::Start(Mode mode) {
  if (mode == Mode::None || mode_ != Mode::None) return;
  QWidget* window = anchor_->window();
  if (window->isMaximized() || window->isMinimized() || window->isFullScreen()) return;
  if (mode == Mode::Move && !CanPlaceWindows()) return;
  mode_ = mode;
  original_ = window->geometry();
  // Where the window cannot place itself, only its size changes: its right and bottom edges
  // follow the arrows, and the top left corner stays where the compositor has it.
  edges_ = CanPlaceWindows() ? Qt::Edges() : Qt::RightEdge | Qt::BottomEdge;
  // Every key goes to the adjustment until it ends, as in a system window menu. The keys are
  // taken at the window, after the application-wide filters have seen them, so that a screen
  // reader still hears them; clicks and leaving the program are watched application-wide.
  window->grabKeyboard();
  window->installEventFilter(this);
  // Keys sent straight to the focused widget, past the grab, are taken there.
  focus_ = QApplication::focusWidget();
  if (focus_ != nullptr && focus_ != window) focus_->installEventFilter(this);
  qApp->installEventFilter(this);
  QGuiApplication::setOverrideCursor(QCursor(Qt::SizeAllCursor));
  emit Started(mode);
}

void TKeyboardWindowAdjuster::Finish(bool keep) {
  if (mode_ == Mode::None) return;
  QWidget* window = anchor_->window();
  window->releaseKeyboard();
  window->removeEventFilter(this);
  if (focus_ != nullptr) focus_->removeEventFilter(this);
  focus_ = nullptr;
  qApp->removeEventFilter(this);
  QGuiApplication::restoreOverrideCursor();
  if (!keep) Apply(original_);
  const Mode ended = mode_;
  mode_ = Mode::None;
  emit Finished(ended, keep);
}

void TKeyboardWindowAdjuster::Step(int key, bool fine) {
  QWidget* window = anchor_->window();
  const int step = fine ? 1 : kStep;
  const int dx = key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0;
  const int dy = key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0;
  if (mode_ == Mode::Move) {
    window->move(window->pos() + QPoint(dx, dy));
    return;
  }
  // Size: the first arrow in each direction picks the edge that then follows the arrows.
  if (dx != 0 && !(edges_ & (Qt::LeftEdge | Qt::RightEdge)))
    edges_ |= dx < 0 ? Qt::LeftEdge : Qt::RightEdge;
  if (dy != 0 && !(edges_ & (Qt::TopEdge | Qt::BottomEdge)))
    edges_ |= dy < 0 ? Qt::TopEdge : Qt::BottomEdge;
  QRect g = window->geometry();
  const QSize least = window->minimumSize(), most = window->maximumSize();
  const auto width_ok = [&](int w) { return w >= least.width() && w <= most.width(); };
  const auto height_ok = [&](int h) { return h >= least.height() && h <= most.height(); };
  if (dx != 0 && (edges_ & Qt::LeftEdge) && width_ok(g.width() - dx)) g.setLeft(g.left() + dx);
  if (dx != 0 && (edges_ & Qt::RightEdge) && width_ok(g.width() + dx)) g.setRight(g.right() + dx);
  if (dy != 0 && (edges_ & Qt::TopEdge) && height_ok(g.height() - dy)) g.setTop(g.top() + dy);
  if (dy != 0 && (edges_ & Qt::BottomEdge) && height_ok(g.height() + dy))
    g.setBottom(g.bottom() + dy);
  Apply(g);
}

void TKeyboardWindowAdjuster::Apply(const QRect& geometry) {
  QWidget* window = anchor_->window();
  if (CanPlaceWindows()) {
    window->setGeometry(geometry);
  } else {
    window->resize(geometry.size());
  }
}

bool TKeyboardWindowAdjuster::eventFilter(QObject* watched, QEvent* event) {
  const bool at_window =
      watched == anchor_->window() || (focus_ != nullptr && watched == focus_.data());
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      return true;
    case QEvent::KeyRelease:
      return at_window;
    case QEvent::KeyPress: {
      if (!at_window) break;
      const auto* key = static_cast<QKeyEvent*>(event);
      switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
          Step(key->key(), key->modifiers() & Qt::ControlModifier);
          break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
          Finish(true);
          break;
        case Qt::Key_Escape:
          Finish(false);
          break;
        default:
          break;
      }
      return true;
    }
    case QEvent::MouseButtonPress:
      Finish(true);
      return true;
    case QEvent::ApplicationDeactivate:
      // The user went to another program: the window stays where it was taken.
      Finish(true);
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace zerdan::widgets
