#include "app/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFontMetricsF>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "app/keypad.h"
#include "widgets/gradient_caption.h"
#include "widgets/keyboard_window_adjuster.h"
#include "widgets/window_menu.h"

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

bool IsSpace(QChar c) { return c.isSpace(); }

// The piece of text around an offset for one boundary type, found in a single pass so that every
// query ends at once, at the end of the text included. Words are runs of non-blanks together with
// the blanks after them; a one-line display is one sentence, line and paragraph.
void Segment(const QString& text, int offset, QAccessible::TextBoundaryType boundary, int* start,
             int* end) {
  const int length = static_cast<int>(text.size());
  offset = std::clamp(offset, 0, length);
  switch (boundary) {
    case QAccessible::CharBoundary: {
      *start = offset;
      *end = std::min(length, offset + 1);
      if (*end < length && text.at(offset).isHighSurrogate() && text.at(*end).isLowSurrogate())
        ++*end;
      return;
    }
    case QAccessible::WordBoundary: {
      // A word starts at a non-blank after a blank; the text's start is always a start.
      const int at = offset == length && length > 0 ? length - 1 : offset;
      const auto starts_word = [&](int i) {
        return !IsSpace(text.at(i)) && IsSpace(text.at(i - 1));
      };
      *start = 0;
      for (int i = 1; i <= at && i < length; ++i) {
        if (starts_word(i)) *start = i;
      }
      *end = length;
      for (int i = *start + 1; i < length; ++i) {
        if (starts_word(i)) {
          *end = i;
          break;
        }
      }
      return;
    }
    case QAccessible::SentenceBoundary:
    case QAccessible::ParagraphBoundary:
    case QAccessible::LineBoundary:
    case QAccessible::NoBoundary:
      *start = 0;
      *end = length;
      return;
  }
  *start = 0;
  *end = length;
}

class DisplayAccessible final : public QAccessibleWidget,
                                public QAccessibleTextInterface,
                                public QAccessibleEditableTextInterface {
 public:
  explicit DisplayAccessible(QLineEdit* edit)
      : QAccessibleWidget(edit, QAccessible::EditableText) {}

  QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name:
        return edit()->accessibleName();
      case QAccessible::Value:
        return edit()->text();
      default:
        return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = !edit()->isReadOnly();
    s.readOnly = edit()->isReadOnly();
    s.selectableText = true;
    return s;
  }

  // ---- text ----
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || !edit()->hasSelectedText()) return;
    *start = edit()->selectionStart();
    *end = *start + static_cast<int>(edit()->selectedText().size());
  }
  int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) edit()->deselect();
  }
  void setSelection(int index, int start, int end) override {
    if (index != 0) return;
    const int length = characterCount();
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    edit()->setSelection(start, end - start);
  }
  int cursorPosition() const override { return edit()->cursorPosition(); }
  void setCursorPosition(int position) override {
    edit()->setCursorPosition(std::clamp(position, 0, characterCount()));
  }
  QString text(int start, int end) const override {
    const QString all = edit()->text();
    const int length = static_cast<int>(all.size());
    if (end < 0 || end > length) end = length;
    start = std::clamp(start, 0, end);
    return all.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(edit()->text().size()); }

  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                       int* end) const override {
    const QString all = edit()->text();
    if (boundary == QAccessible::CharBoundary && offset >= all.size()) {
      *start = *end = static_cast<int>(all.size());
      return QString();
    }
    Segment(all, offset, boundary, start, end);
    return all.mid(*start, *end - *start);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                           int* end) const override {
    const QString all = edit()->text();
    int s = 0, e = 0;
    Segment(all, offset, boundary, &s, &e);
    if (boundary == QAccessible::CharBoundary) s = std::clamp(offset, 0, int(all.size()));
    if (s <= 0) {
      *start = *end = 0;
      return QString();
    }
    Segment(all, s - 1, boundary, start, end);
    *end = std::min(*end, s);
    return all.mid(*start, *end - *start);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                          int* end) const override {
    const QString all = edit()->text();
    const int length = static_cast<int>(all.size());
    int s = 0, e = 0;
    Segment(all, offset, boundary, &s, &e);
    if (e >= length || offset >= length) {
      *start = *end = length;
      return QString();
    }
    Segment(all, e, boundary, start, end);
    return all.mid(*start, *end - *start);
  }

  QRect characterRect(int offset) const override {
    // Measured from the caret, the one place whose position the line edit tells. A reader that
    // wants the area of a range asks for every character in turn, so both the left edges and the
    // caret are measured once and then looked up.
    const std::vector<qreal>& lefts = LeftEdges();
    const int length = static_cast<int>(lefts.size()) - 1;
    offset = std::clamp(offset, 0, length);
    const Caret& caret = CaretNow();
    const qreal x = caret.rect.x() + lefts[offset] - lefts[std::clamp(caret.position, 0, length)];
    const qreal width = offset < length ? lefts[offset + 1] - lefts[offset] : 1;
    const QRect local(static_cast<int>(std::lround(x)), caret.rect.y(),
                      std::max(1, static_cast<int>(std::lround(width))), caret.rect.height());
    return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = edit()->mapFromGlobal(point);
    if (!edit()->rect().contains(local)) return -1;
    return edit()->cursorPositionAt(local);
  }
  void scrollToSubstring(int start, int end) override {
    setCursorPosition(end);
    setCursorPosition(start);
  }
  // One plain run over the whole text: no empty runs for a reader to stop short at.
  QString attributes(int offset, int* start, int* end) const override {
    (void)offset;
    *start = 0;
    *end = characterCount();
    return QString();
  }

  // ---- editable text ----
  void deleteText(int start, int end) override { replaceText(start, end, QString()); }
  void insertText(int offset, const QString& inserted) override {
    replaceText(offset, offset, inserted);
  }
  void replaceText(int start, int end, const QString& replacement) override {
    if (edit()->isReadOnly()) return;
    QString all = edit()->text();
    const int length = static_cast<int>(all.size());
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    all.replace(start, end - start, replacement);
    edit()->setText(all);
    edit()->setCursorPosition(start + static_cast<int>(replacement.size()));
  }

 private:
  struct Caret {
    QRect rect;
    int position = 0;
  };

  // The left edge of each character from the start of the text, and the text's right end last.
  // A character's advance is taken next to the one after it, so that kerning is counted as the
  // line edit counts it; the two halves of a surrogate pair are one character.
  const std::vector<qreal>& LeftEdges() const {
    const QString all = edit()->text();
    const QFont font = edit()->font();
    // The same buffer is the same text: the line edit never writes into a buffer it shares.
    if (!lefts_.empty() && all.constData() == measured_.constData() &&
        all.size() == measured_.size() && font == measured_font_) {
      return lefts_;
    }
    const QFontMetricsF metrics(font);
    QHash<QString, qreal> advances;  // few distinct pairs in a long number
    const auto advance = [&](const QString& piece) {
      auto it = advances.constFind(piece);
      if (it == advances.constEnd()) it = advances.insert(piece, metrics.horizontalAdvance(piece));
      return *it;
    };
    const auto unit_at = [&](qsizetype i) {
      const bool pair =
          i + 1 < all.size() && all.at(i).isHighSurrogate() && all.at(i + 1).isLowSurrogate();
      return all.mid(i, pair ? 2 : 1);
    };
    lefts_.assign(static_cast<std::size_t>(all.size()) + 1, 0);
    qreal x = 0;
    for (qsizetype i = 0; i < all.size();) {
      const QString unit = unit_at(i);
      const qsizetype next = i + unit.size();
      lefts_[static_cast<std::size_t>(i)] = x;
      if (next < all.size()) {
        const QString following = unit_at(next);
        x += advance(unit + following) - advance(following);
      } else {
        x += advance(unit);
      }
      // The second half of a pair starts where the character ends.
      if (unit.size() == 2) lefts_[static_cast<std::size_t>(i) + 1] = x;
      i = next;
    }
    lefts_.back() = x;
    measured_ = all;
    measured_font_ = font;
    return lefts_;
  }

  // The caret as the line edit places it. It scrolls only when it paints, so the place asked once
  // holds until control returns to the event loop.
  const Caret& CaretNow() const {
    if (!*caret_valid_) {
      caret_.rect = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
      caret_.position = edit()->cursorPosition();
      *caret_valid_ = true;
      QTimer::singleShot(0, edit(), [valid = caret_valid_] { *valid = false; });
    }
    return caret_;
  }

  mutable std::vector<qreal> lefts_;
  mutable QString measured_;
  mutable QFont measured_font_;
  mutable Caret caret_;
  std::shared_ptr<bool> caret_valid_ = std::make_shared<bool>(false);
};

// The main window: a frame under its title, not an anonymous filler. While one of its menus is
// open the menu has the keyboard, and the frame says it is not the active window: Qt tells
// listeners the frame's activity again as the menu takes the focus, and a reader would otherwise
// take that for the window coming back and leave the menu.
class WindowAccessible final : public QAccessibleWidget {
 public:
  explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return widget()->windowTitle();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (QApplication::activePopupWidget() != nullptr) s.active = false;
    return s;
  }
};

// Message boxes, the input box and the wait box: their modality is part of what they are. Their
// text is the box's label, which a reader reads with the box; it is not repeated as a description.
class DialogAccessible final : public QAccessibleWidget {
 public:
  DialogAccessible(QWidget* dialog, QAccessible::Role role) : QAccessibleWidget(dialog, role) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      const QString name = widget()->accessibleName();
      return name.isEmpty() ? widget()->windowTitle() : name;
    }
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.modal = widget()->isModal() || widget()->windowModality() != Qt::NonModal;
    return s;
  }
};

// An entry of the window menu. Screen readers name a menu entry but leave out its role and place
// unless asked, so the description says both.
class MenuEntryAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  MenuEntryAccessible(QMenu* menu, QAction* action) : menu_(menu), action_(action) {}

  bool isValid() const override { return !menu_.isNull() && !action_.isNull(); }
  QObject* object() const override { return action_; }
  QWindow* window() const override { return menu_ ? menu_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(menu_);
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    if (!isValid()) return QString();
    switch (t) {
      case QAccessible::Name:
        return QString(action_->text()).remove(QLatin1Char('&'));
      case QAccessible::Description: {
        const auto [position, count] = Place();
        return position > 0 ? QStringLiteral("пункт меню, %1 из %2").arg(position).arg(count)
                            : QString();
      }
      default:
        return QString();
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return QRect();
    const QRect local = menu_->actionGeometry(action_);
    return QRect(menu_->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override {
    return action_ && action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    s.invisible = !action_->isVisible() || !menu_->isVisible();
    s.disabled = !action_->isEnabled();
    s.focusable = !action_->isSeparator();
    const bool current = menu_->activeAction() == action_;
    s.focused = current && menu_->isVisible();
    s.hotTracked = current;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override {
    if (!isValid() || action_->isSeparator() || !action_->isEnabled()) return {};
    return {pressAction()};
  }
  void doAction(const QString& name) override {
    if (name != pressAction() || !isValid() || !action_->isEnabled()) return;
    menu_->hide();
    action_->trigger();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // The entry's place among the menu's entries, separators left out, counted from 1.
  std::pair<int, int> Place() const {
    int position = 0, count = 0;
    for (QAction* action : menu_->actions()) {
      if (action->isSeparator() || !action->isVisible()) continue;
      ++count;
      if (action == action_) position = count;
    }
    return {position, count};
  }

  QPointer<QMenu> menu_;
  QPointer<QAction> action_;
};

QAccessibleInterface* Factory(const QString& class_name, QObject* object) {
  if (object == nullptr) return nullptr;
  if (class_name == QLatin1String("QAction")) {
    // Asked for by Qt's own menu interface as it lists the menu's entries.
    if (auto* menu = qobject_cast<widgets::TWindowMenu*>(object->parent()))
      return new MenuEntryAccessible(menu, static_cast<QAction*>(object));
    return nullptr;
  }
  if (!object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (class_name == QLatin1String("QLineEdit") &&
      object->objectName() == QLatin1String(widget_names::kDisplay)) {
    return new DisplayAccessible(static_cast<QLineEdit*>(widget));
  }
  if (widget->isWindow() && class_name == QLatin1String("zerdan::app::TForm1")) {
    return new WindowAccessible(widget);
  }
  if (class_name == QLatin1String("QWidget") &&
      object->objectName() == QLatin1String(kAnnouncementsName)) {
    return new QAccessibleWidget(widget, QAccessible::StatusBar);
  }
  if (class_name == QLatin1String("QWidget") &&
      object->objectName() == QLatin1String(kAnnouncementName)) {
    return new QAccessibleWidget(widget, QAccessible::Notification);
  }
  if (class_name == QLatin1String("QMessageBox")) {
    // Failures alert; the About box only informs.
    const bool failure = static_cast<QMessageBox*>(widget)->icon() != QMessageBox::Information;
    return new DialogAccessible(widget, failure ? QAccessible::AlertMessage : QAccessible::Dialog);
  }
  if (class_name == QLatin1String("QInputDialog") ||
      class_name == QLatin1String("QProgressDialog")) {
    return new DialogAccessible(widget, QAccessible::Dialog);
  }
  return nullptr;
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

void InstallAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
  static QPointer<InputWatch> watch;
  if (watch.isNull() && qApp != nullptr) {
    watch = new InputWatch(qApp);
    qApp->installEventFilter(watch);
  }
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

QString DisplaySpokenName() { return QStringLiteral("экран"); }

QString DisplayDescription() { return QStringLiteral("Вводимое число или последний результат"); }

}  // namespace zerdan::app
