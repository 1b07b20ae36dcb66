#include "app/announcements.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QList>
#include <QMouseEvent>
#include <QPointer>

#include "widgets/gradient_caption.h"
#include "widgets/keyboard_window_adjuster.h"

namespace zerdan::app {

namespace {

// The window's announcements: a status bar of no size, holding one notification per message.
constexpr char kAnnouncementsName[] = "Announcements";
constexpr char kAnnouncementName[] = "Announcement";
// Notifications kept after they were shown, so that a reader that comes to ask about one late
// still finds the text it was told about.
constexpr qsizetype kKeptAnnouncements = 4;

// The user's last key press or mouse click, which a screen reader keeps too: on it depends what
// the reader says by itself about a change in the focused display.
struct LastInput {
  enum class Kind { None, Key, PrimaryButton, OtherButton } kind = Kind::None;
  int key = 0;
  Qt::KeyboardModifiers modifiers;
};
LastInput last_input;

class InputWatch final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Modifiers alone do not count: a reader remembers the last key that was not one.
        switch (key->key()) {
          case Qt::Key_Shift:
          case Qt::Key_Control:
          case Qt::Key_Alt:
          case Qt::Key_Meta:
          case Qt::Key_AltGr:
          case Qt::Key_CapsLock:
          case Qt::Key_NumLock:
            break;
          default:
            last_input = {LastInput::Kind::Key, key->key(), key->modifiers()};
        }
        break;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        last_input.kind = mouse->button() == Qt::LeftButton ? LastInput::Kind::PrimaryButton
                                                            : LastInput::Kind::OtherButton;
        break;
      }
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }
};

// Whether a screen reader reads this change of the focused display by itself (Orca 43 does):
// the new text that comes in after Return, which Qt also reports for the keypad's Enter; the
// line the caret moved to after a click of the primary button.
bool ReaderReadsDisplayChange(const QLineEdit* display, const QString& before, int caret_before) {
  if (!display->hasFocus()) return false;
  const QString text = display->text();
  switch (last_input.kind) {
    case LastInput::Kind::Key:
      return (last_input.key == Qt::Key_Return || last_input.key == Qt::Key_Enter) &&
             text != before && !text.isEmpty();
    case LastInput::Kind::PrimaryButton:
      return display->cursorPosition() != caret_before;
    default:
      return false;
  }
}

QString MoveOrSizeStarted(widgets::TKeyboardWindowAdjuster::Mode mode) {
  if (mode == widgets::TKeyboardWindowAdjuster::Mode::Move) {
    return QStringLiteral(
        "Перемещение окна: стрелки двигают окно, с Ctrl — по точке. Enter — готово, Escape — "
        "отмена.");
  }
  return QStringLiteral(
      "Размер окна: первая стрелка выбирает край, следующие двигают его, с Ctrl — по точке. "
      "Enter — готово, Escape — отмена.");
}

QString MoveOrSizeFinished(widgets::TKeyboardWindowAdjuster::Mode mode, bool kept) {
  const bool move = mode == widgets::TKeyboardWindowAdjuster::Mode::Move;
  if (!kept)
    return move ? QStringLiteral("Перемещение отменено") : QStringLiteral("Размер не изменён");
  return move ? QStringLiteral("Окно перемещено") : QStringLiteral("Размер окна изменён");
}

}  // namespace

void WatchInputForAnnouncements() {
  static QPointer<InputWatch> watch;
  if (watch.isNull() && qApp != nullptr) {
    watch = new InputWatch(qApp);
    qApp->installEventFilter(watch);
  }
}

QAccessibleInterface* AnnouncementAccessible(const QString& class_name, QObject* object) {
  if (class_name != QLatin1String("QWidget") || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (object->objectName() == QLatin1String(kAnnouncementsName))
    return new QAccessibleWidget(widget, QAccessible::StatusBar);
  if (object->objectName() == QLatin1String(kAnnouncementName))
    return new QAccessibleWidget(widget, QAccessible::Notification);
  return nullptr;
}

void Announce(QWidget* window, const QString& text) {
  if (window == nullptr || text.isEmpty()) return;
  window = window->window();
  auto* bar =
      window->findChild<QWidget*>(QLatin1String(kAnnouncementsName), Qt::FindDirectChildrenOnly);
  if (bar == nullptr) {
    bar = new QWidget(window);
    bar->setObjectName(QLatin1String(kAnnouncementsName));
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setGeometry(0, 0, 0, 0);
    bar->show();
  }
  const QList<QWidget*> shown = bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (qsizetype i = 0; i + kKeptAnnouncements <= shown.size(); ++i) delete shown[i];
  // A fresh object for every message: a reader that caches what it once read of an object
  // would otherwise repeat the previous message.
  auto* note = new QWidget(bar);
  note->setObjectName(QLatin1String(kAnnouncementName));
  note->setAccessibleName(text);
  note->setGeometry(0, 0, 0, 0);
  // Showing it is what readers voice, wherever the focus is.
  note->show();
}

QStringList Announcements(const QWidget* window) {
  QStringList texts;
  if (window == nullptr) return texts;
  const auto* bar = window->window()->findChild<QWidget*>(QLatin1String(kAnnouncementsName),
                                                          Qt::FindDirectChildrenOnly);
  if (bar == nullptr) return texts;
  for (const QWidget* note : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    texts << note->accessibleName();
  return texts;
}

void AnnounceDisplay(QLineEdit* display, const QString& before, int caret_before,
                     const QString& report) {
  if (!report.isEmpty()) return Announce(display, report);
  // What the reader says by itself is not said again.
  if (ReaderReadsDisplayChange(display, before, caret_before)) return;
  const QString text = display->text();
  Announce(display, text.isEmpty() ? QStringLiteral("Экран пуст") : text);
}

void AnnounceWindowMenuAndMoves(widgets::TGradientCaption* title_bar) {
  QObject::connect(title_bar, &widgets::TGradientCaption::WindowMenuOpening, title_bar,
                   [title_bar] { Announce(title_bar, QStringLiteral("Меню окна")); });
  widgets::TKeyboardWindowAdjuster* adjuster = title_bar->KeyboardAdjuster();
  QObject::connect(adjuster, &widgets::TKeyboardWindowAdjuster::Started, title_bar,
                   [title_bar](widgets::TKeyboardWindowAdjuster::Mode mode) {
                     Announce(title_bar, MoveOrSizeStarted(mode));
                   });
  QObject::connect(adjuster, &widgets::TKeyboardWindowAdjuster::Finished, title_bar,
                   [title_bar](widgets::TKeyboardWindowAdjuster::Mode mode, bool kept) {
                     Announce(title_bar, MoveOrSizeFinished(mode, kept));
                   });
}

}  // namespace zerdan::app
