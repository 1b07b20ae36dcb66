#include "widgets/modal_box.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <optional>
#include <vector>

#include "widgets/contrast.h"
#include "widgets/gradient_caption.h"
#include "widgets/platform.h"
#include "widgets/x11.h"

namespace zerdan::widgets {

namespace {

class TModalBoxWatch : public QObject {
 public:
  static constexpr const char* kName = "ModalBoxWatch";

  explicit TModalBoxWatch(QDialog* box) : QObject(box), box_(box) {
    setObjectName(QLatin1String(kName));
    box->installEventFilter(this);
    AddAnswerKeys();
    settle_.setInterval(10);
    connect(&settle_, &QTimer::timeout, this, &TModalBoxWatch::Settle);
    if (!CanPlaceWindows()) AddTitleBar();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == owner_) {
      if (event->type() == QEvent::ActivationChange) OwnerActivationChanged();
      return false;
    }
    if (watched != box_) return false;
    switch (event->type()) {
      case QEvent::Show:
        if (static_cast<QShowEvent*>(event)->spontaneous()) break;
        // The box takes its size and Qt's idea of its place first (a message box only now).
        static_cast<QObject*>(box_)->event(event);
        Shown();
        return true;
      case QEvent::Hide:
        if (!static_cast<QHideEvent*>(event)->spontaneous()) Hidden();
        break;
      case QEvent::Resize:
        if (bar_ != nullptr) {
          static_cast<QObject*>(box_)->event(event);
          LayOutBar();
          return true;
        }
        break;
      case QEvent::Paint:
        if (bar_ != nullptr) {
          static_cast<QObject*>(box_)->event(event);
          PaintEdge();
          return true;
        }
        break;
      case QEvent::WindowTitleChange:
        if (bar_ != nullptr) bar_->SetTitle(box_->windowTitle());
        break;
      case QEvent::ActivationChange:
        if (bar_ != nullptr) bar_->SetActive(box_->isActiveWindow());
        break;
      default:
        break;
    }
    return false;
  }

 private:
  QWidget* Owner() const {
    return box_->parentWidget() != nullptr ? box_->parentWidget()->window() : nullptr;
  }

  void Shown() {
    QWidget* owner = Owner();
    if (owner == nullptr) return;
    if (owner_ != owner) {
      if (owner_ != nullptr) owner_->removeEventFilter(this);
      owner_ = owner;
      owner_->installEventFilter(this);
    }
    if (box_->windowHandle() != nullptr && owner->windowHandle() != nullptr)
      box_->windowHandle()->setTransientParent(owner->windowHandle());
    if (bar_ != nullptr && box_->layout() == nullptr && !grown_) {
      // A box without a layout makes room for the bar itself.
      grown_ = true;
      box_->resize(box_->width(), box_->height() + TGradientCaption::BarHeight());
    }
    if (!CanPlaceWindows() || !owner->isVisible() || owner->isMinimized()) return;
    const std::optional<QMargins> frame = RequestFrameExtents(*box_);
    CentreOver(*owner, frame.value_or(QMargins()));
    if (!frame) {
      // The manager gave no estimate (KWin gives none): once the box has its frame, it is
      // centred again with the frame it got.
      settle_.start();
      settling_.restart();
    }
  }

  void Settle() {
    const QMargins frame = FrameExtents(*box_).value_or(QMargins());
    if (!box_->isVisible() || owner_ == nullptr || settling_.elapsed() > kSettleMs) {
      settle_.stop();
    } else if (!frame.isNull()) {
      settle_.stop();
      CentreOver(*owner_, frame);
    }
  }

  // Centres the box, with the frame the window manager gives it, over the window's frame;
  // inside the screen's free area.
  void CentreOver(const QWidget& owner, const QMargins& frame) {
    const QRect over = owner.frameGeometry();
    const QSize outer = box_->size().grownBy(frame);
    QPoint top_left(over.left() + (over.width() - outer.width()) / 2,
                    over.top() + (over.height() - outer.height()) / 2);
    if (const QScreen* screen = owner.screen()) {
      const QRect area = screen->availableGeometry();
      top_left.setX(std::clamp(top_left.x(), area.left(),
                               std::max(area.left(), area.right() + 1 - outer.width())));
      top_left.setY(std::clamp(top_left.y(), area.top(),
                               std::max(area.top(), area.bottom() + 1 - outer.height())));
    }
    // The inside of the box, where the window manager keeps it when it adds the frame.
    box_->setGeometry(QRect(top_left + QPoint(frame.left(), frame.top()), box_->size()));
  }

  void Hidden() {
    settle_.stop();
    for (QShortcut* key : answer_keys_) key->setEnabled(false);
    if (owner_ != nullptr) owner_->removeEventFilter(this);
    // Where the program had the keyboard (the box had it, and Qt has already let go of it), the
    // window gets it back: without a window manager nobody else would give it.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive || owner_ == nullptr) return;
    QTimer::singleShot(0, owner_.data(), [owner = owner_] {
      if (owner == nullptr || owner->isActiveWindow() || !owner->isVisible()) return;
      if (QApplication::activeModalWidget() != nullptr) return;  // the next box has it
      if (!FocusWithoutWindowManager(*owner)) owner->activateWindow();
    });
  }

  // The user went back to the blocked window (a compositor lets them): the box takes the
  // keyboard again, so that it still answers Enter and Escape.
  void OwnerActivationChanged() {
    const bool owner_has_keyboard = owner_->isActiveWindow() && box_->isVisible();
    // A compositor may refuse to hand the keyboard over (mutter does): meanwhile the keys that
    // answer a box still answer it, from the blocked window.
    for (QShortcut* key : answer_keys_) key->setEnabled(owner_has_keyboard);
    if (!owner_has_keyboard) return;
    QTimer::singleShot(0, box_, [box = QPointer<QDialog>(box_)] {
      if (box == nullptr || !box->isVisible() || box->isActiveWindow()) return;
      box->raise();
      box->activateWindow();
    });
  }

  // Enter presses the box's default button, Escape closes it: shortcuts of the whole program,
  // which Qt still takes while the blocked window has the keyboard, enabled only then.
  void AddAnswerKeys() {
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Escape)}) {
      auto* shortcut = new QShortcut(QKeySequence(key), box_);
      shortcut->setContext(Qt::ApplicationShortcut);
      shortcut->setEnabled(false);
      connect(shortcut, &QShortcut::activated, this, [this, key] { Answer(key); });
      answer_keys_.push_back(shortcut);
    }
  }

  void Answer(int key) {
    if (!box_->isVisible()) return;
    if (key == Qt::Key_Escape) {
      box_->close();
      return;
    }
    for (QPushButton* button : box_->findChildren<QPushButton*>()) {
      if (button->isDefault() && button->isEnabled() && button->isVisible()) {
        button->click();
        return;
      }
    }
    box_->accept();
  }

  void AddTitleBar() {
    box_->setWindowFlag(Qt::FramelessWindowHint, true);
    bar_ = new TGradientCaption(box_);
    bar_->setObjectName(QStringLiteral("BoxCaption"));
    bar_->SetCloseOnly(true);
    bar_->SetTitle(box_->windowTitle());
    bar_->SetIcon(QApplication::windowIcon());
    connect(bar_, &TGradientCaption::CloseRequested, box_, &QWidget::close);
    const QMargins m = box_->contentsMargins();
    box_->setContentsMargins(m.left() + kEdge, m.top() + TGradientCaption::BarHeight() + kEdge,
                             m.right() + kEdge, m.bottom() + kEdge);
  }

  void LayOutBar() {
    const int height = TGradientCaption::BarHeight();
    bar_->setGeometry(kEdge, kEdge, std::max(0, box_->width() - 2 * kEdge), height);
    bar_->raise();
    if (box_->layout() != nullptr) return;
    // A box that lays out its own children from its top edge: they move down under the bar.
    for (QWidget* child : box_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child == bar_ || child->isWindow() || child->y() >= height + kEdge) continue;
      const QRect g = child->geometry();
      child->setGeometry(g.x(), g.y() + height + kEdge, g.width(),
                         std::max(0, g.height() - height - kEdge));
    }
  }

  // Without the toolkit's frame the box gets the window's one-pixel edge.
  void PaintEdge() {
    QPainter painter(box_);
    painter.setPen(QPen(EdgeColour(box_->palette()), 0));
    painter.drawRect(box_->rect().adjusted(0, 0, -1, -1));
  }

  static constexpr int kEdge = 1;
  // How long a box may take to get its frame.
  static constexpr int kSettleMs = 1000;
  QDialog* box_;
  QTimer settle_;
  QElapsedTimer settling_;
  QPointer<QWidget> owner_;
  TGradientCaption* bar_ = nullptr;
  bool grown_ = false;
  std::vector<QShortcut*> answer_keys_;
};

}  // namespace

void PrepareModalBox(QDialog& box) {
  if (box.findChild<QObject*>(QLatin1String(TModalBoxWatch::kName), Qt::FindDirectChildrenOnly))
    return;
  new TModalBoxWatch(&box);
}

}  // namespace zerdan::widgets
