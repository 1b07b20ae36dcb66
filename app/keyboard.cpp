/*
 * Lets the user work the keypad from the keyboard. KeyboardControl filters key presses on the
 * display and on every key. On the display, Enter presses the equals or the formula key depending
 * on whether the engine reads the text as a number, Escape presses the clear key, and F6, Tab or
 * Backtab move into the keypad. Inside, the arrows walk a grid built from the keys' distinct left
 * and top edges, a KeyHighlight frame follows the focused key, and leaving gives the display back
 * its focus and, when its text is unchanged, its caret and selection.
 */
#include "app/keyboard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstring>

#include "app/keypad.h"
#include "engine/convert.h"
#include "widgets/speed_button.h"

namespace zerdan::app {

namespace {

// Keys are found by object name; Press does nothing when no key carries the name.
constexpr char kEqualsKey[] = "SpeedButton23";
constexpr char kFormulaKey[] = "SpeedButton81";
constexpr char kClearKey[] = "SpeedButton19";

// The keypad modifier is masked so that the numeric keypad's Enter counts like Return; any other
// modifier, such as Ctrl+Enter, leaves the key to the line edit.
bool IsEnter(const QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
         mods == Qt::NoModifier;
}

bool IsPlain(const QKeyEvent* event, int key) {
  return event->key() == key && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The sorted distinct coordinates form the grid: a key's index in column_lefts_ is its column, in
// row_tops_ its row. Keys at x 0, 0, 40 and 80 give the columns {0, 40, 80}.
void SortUnique(std::vector<int>& values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
}

}  // namespace

// A thick frame around the highlighted key: a white ring outside a black one, so that one of them
// stands out on any key face and any panel colour, light or dark.
class KeyHighlight final : public QWidget {
 public:
  explicit KeyHighlight(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("KeyHighlight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
  }
  // The key's geometry, grown by kOutset on each side, is in the parent's coordinates, which is
  // why the frame shares the keys' parent; raise keeps it above the keys.
  void Surround(const QWidget* key) {
    setGeometry(key->geometry().adjusted(-kOutset, -kOutset, kOutset, kOutset));
    raise();
    show();
  }

 protected:
  // Each ring is four strips of `width` inside the rect inset by `inset`: white on pixels 0–1,
  // black on 2–3. With kOutset 3, the black ring's inner pixel lies on the key's first pixel.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const auto ring = [&](int inset, int width, const QColor& colour) {
      const QRect r = rect().adjusted(inset, inset, -inset, -inset);
      painter.fillRect(r.x(), r.y(), r.width(), width, colour);
      painter.fillRect(r.x(), r.bottom() - width + 1, r.width(), width, colour);
      painter.fillRect(r.x(), r.y(), width, r.height(), colour);
      painter.fillRect(r.right() - width + 1, r.y(), width, r.height(), colour);
    };
    ring(0, 2, Qt::white);
    ring(2, 2, Qt::black);
  }

 private:
  // The keys stand 7 pixels apart; the black ring covers the key's own border.
  static constexpr int kOutset = 3;
};

KeyboardControl::KeyboardControl(QLineEdit* display,
                                 const std::vector<widgets::TSpeedButton*>& keys, QObject* parent)
    : QObject(parent),
      display_(display),
      keys_(keys),
      highlight_(new KeyHighlight(keys.empty() ? display : keys.front()->parentWidget())) {
  for (auto* key : keys_) {
    column_lefts_.push_back(key->x());
    row_tops_.push_back(key->y());
    key->installEventFilter(this);
  }
  SortUnique(column_lefts_);
  SortUnique(row_tops_);
  display_->installEventFilter(this);
  // The highlight follows the focus: a message box that a key opened takes it for a while.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (!highlight_) return;
    // Focus outside the keys, such as a message box or the display, hides the frame.
    if (now != nullptr && std::find(keys_.begin(), keys_.end(), now) != keys_.end()) {
      highlight_->Surround(now);
    } else {
      highlight_->hide();
    }
  });
}

bool KeyboardControl::InKeypad() const { return Highlighted() != nullptr; }

widgets::TSpeedButton* KeyboardControl::Highlighted() const {
  for (auto* key : keys_) {
    if (key->hasFocus()) return key;
  }
  return nullptr;
}

widgets::TSpeedButton* KeyboardControl::KeyAt(int row, int column) const {
  if (row < 0 || column < 0 || row >= static_cast<int>(row_tops_.size()) ||
      column >= static_cast<int>(column_lefts_.size())) {
    return nullptr;
  }
  // Probing one pixel inside the cell's corner finds a key spanning several rows or columns from
  // any of its cells; a cell with no key gives null.
  const QPoint cell(column_lefts_[column] + 1, row_tops_[row] + 1);
  for (auto* key : keys_) {
    if (key->geometry().contains(cell)) return key;
  }
  return nullptr;
}

widgets::TSpeedButton* KeyboardControl::KeyNamed(const char* name) const {
  for (auto* key : keys_) {
    if (key->objectName() == QLatin1String(name)) return key;
  }
  return nullptr;
}

bool KeyboardControl::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key_event = static_cast<QKeyEvent*>(event);
    // Only the key holding focus handles a press; returning true consumes the event.
    if (watched == display_) return DisplayKey(key_event);
    if (watched->isWidgetType() && static_cast<QWidget*>(watched)->hasFocus())
      return KeypadKey(key_event);
  } else if (event->type() == QEvent::ShortcutOverride && watched != display_) {
    // Keys held in the keypad are ours before any shortcut's.
    auto* key_event = static_cast<QKeyEvent*>(event);
    // Accepting the override keeps a shortcut bound to a plain key or Backtab from firing before
    // the key press reaches this filter; keys with other modifiers still go to shortcuts.
    if (key_event->modifiers() == Qt::NoModifier || key_event->key() == Qt::Key_Backtab) {
      event->accept();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

bool KeyboardControl::DisplayKey(QKeyEvent* event) {
  if (IsEnter(event)) {
    // Whether the text is a number is the engine's call, made the way "=" reads the display.
    const std::string text = display_->text().toStdString();
    Press(ReadsAsNumber(text) ? kEqualsKey : kFormulaKey);
    return true;
  }
  if (IsPlain(event, Qt::Key_Escape)) {
    Press(kClearKey);
    return true;
  }
  if (IsPlain(event, Qt::Key_F6) || IsPlain(event, Qt::Key_Tab) ||
      event->key() == Qt::Key_Backtab) {
    EnterKeypad();
    return true;
  }
  return false;
}

bool KeyboardControl::KeypadKey(QKeyEvent* event) {
  // Shift is let through so that Shift+Tab, which arrives as Backtab, leaves the keypad; Ctrl, Alt
  // and Meta combinations pass on unhandled.
  switch (event->modifiers() & ~Qt::KeypadModifier) {
    case Qt::NoModifier:
    case Qt::ShiftModifier:
      break;
    default:
      return false;
  }
  switch (event->key()) {
    case Qt::Key_Left:
      Move(0, -1);
      return true;
    case Qt::Key_Right:
      Move(0, 1);
      return true;
    case Qt::Key_Up:
      Move(-1, 0);
      return true;
    case Qt::Key_Down:
      Move(1, 0);
      return true;
    case Qt::Key_Home:
      MoveTo(row_, 0);
      return true;
    case Qt::Key_End:
      MoveTo(row_, static_cast<int>(column_lefts_.size()) - 1);
      return true;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Clicks the key that has focus, which is the highlighted one.
      if (auto* key = Highlighted()) key->click();
      return true;
    case Qt::Key_F6:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
      LeaveKeypad();
      return true;
    default:
      break;
  }
  // Printable text leaves the keypad and is re-sent as a copy to the display, which now has focus,
  // so the character is typed there.
  if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
    // Typing belongs to the display wherever the highlight is.
    LeaveKeypad();
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(),
                   event->isAutoRepeat(), static_cast<quint16>(event->count()));
    QCoreApplication::sendEvent(display_, &copy);
    return true;
  }
  // Every other key without Ctrl, Alt or Meta is consumed while in the keypad.
  return true;
}

void KeyboardControl::EnterKeypad() {
  if (keys_.empty()) return;
  // Saved so LeaveKeypad can restore the display; MoveTo(row_, column_) returns to the key last
  // visited.
  text_on_entry_ = display_->text();
  caret_on_entry_ = display_->cursorPosition();
  selection_start_ = display_->selectionStart();
  selection_length_ = static_cast<int>(display_->selectedText().size());
  MoveTo(row_, column_);
}

void KeyboardControl::LeaveKeypad() {
  highlight_->hide();
  display_->setFocus(Qt::OtherFocusReason);
  // A key that rewrote the display has put the caret at the end; otherwise nothing moved.
  if (display_->text() != text_on_entry_) return;
  // A negative length puts the caret at the selection's start: a selection of 2 to 5 with the
  // caret at 2 is rebuilt as setSelection(5, -3).
  if (selection_start_ >= 0 && selection_length_ > 0) {
    if (caret_on_entry_ == selection_start_) {
      display_->setSelection(selection_start_ + selection_length_, -selection_length_);
    } else {
      display_->setSelection(selection_start_, selection_length_);
    }
  } else {
    display_->setCursorPosition(caret_on_entry_);
  }
}

// From a key spanning columns 1 and 2, Right at column 1 steps to 2, finds the same key, and goes
// on to column 3; at the edge nothing moves.
void KeyboardControl::Move(int rows, int columns) {
  widgets::TSpeedButton* from = KeyAt(row_, column_);
  int row = row_, column = column_;
  // A wide key is one stop: step on until another key is under the cell.
  for (;;) {
    row += rows;
    column += columns;
    widgets::TSpeedButton* to = KeyAt(row, column);
    if (to == nullptr) return;  // the edge of the keypad
    if (to != from) return MoveTo(row, column);
  }
}

// A cell with no key leaves the position and focus unchanged.
void KeyboardControl::MoveTo(int row, int column) {
  widgets::TSpeedButton* key = KeyAt(row, column);
  if (key == nullptr) return;
  row_ = row;
  column_ = column;
  highlight_->Surround(key);
  key->setFocus(Qt::OtherFocusReason);
}

void KeyboardControl::Press(const char* key_name) {
  if (widgets::TSpeedButton* key = KeyNamed(key_name)) key->click();
}

// The keys named by the constants get a first line telling which display key presses them.
QString KeyboardControl::KeyboardHint(const char* key_name) {
  QString hint = QStringLiteral(
      "С клавиатуры: F6 или Tab — к клавишам, стрелки — выбор клавиши, пробел или Enter — "
      "нажать, Esc — обратно к экрану.");
  if (std::strcmp(key_name, kEqualsKey) == 0) {
    hint.prepend(QStringLiteral("Enter на экране, когда там число или пусто.\n"));
  } else if (std::strcmp(key_name, kFormulaKey) == 0) {
    hint.prepend(QStringLiteral("Enter на экране, когда там выражение.\n"));
  } else if (std::strcmp(key_name, kClearKey) == 0) {
    hint.prepend(QStringLiteral("Esc на экране.\n"));
  }
  return hint;
}

}  // namespace zerdan::app
