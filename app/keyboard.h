#pragma once

// The keyboard's way to every key. Keys never take the focus from a click, so the display keeps
// it and all typing goes there. On top of that:
//   Enter (either one) presses "=" when the display reads as a number or is empty, "pars" when
//   it holds anything else; Escape presses "C";
//   F6 or Tab moves into the keypad, where the arrow keys (Home and End within a row) move a
//   highlight and Space or Enter presses the highlighted key; F6, Tab, Shift+Tab or Escape goes
//   back to the display with its caret where it was, and typing there goes back and types.

#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class QKeyEvent;
class QLineEdit;
class QWidget;

namespace zerdan::widgets {
class TSpeedButton;
}

namespace zerdan::app {

class KeyHighlight;

class KeyboardControl final : public QObject {
  Q_OBJECT

 public:
  // `keys` in keypad order; all of them children of one panel.
  KeyboardControl(QLineEdit* display, const std::vector<widgets::TSpeedButton*>& keys,
                  QObject* parent = nullptr);

  bool InKeypad() const;
  widgets::TSpeedButton* Highlighted() const;

  // What a key's tooltip says about the keyboard, in the program's language.
  static QString KeyboardHint(const char* key_name);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool DisplayKey(QKeyEvent* event);
  bool KeypadKey(QKeyEvent* event);
  void EnterKeypad();
  void LeaveKeypad();
  void Move(int rows, int columns);
  void MoveTo(int row, int column);
  void Press(const char* key_name);
  widgets::TSpeedButton* KeyAt(int row, int column) const;
  widgets::TSpeedButton* KeyNamed(const char* name) const;

  QLineEdit* display_;
  std::vector<widgets::TSpeedButton*> keys_;
  std::vector<int> column_lefts_, row_tops_;
  QPointer<KeyHighlight> highlight_;  // goes with the keypad, which may go first
  int row_ = 0, column_ = 0;
  // The display as it was when the keypad took over, so that coming back leaves it as it was.
  QString text_on_entry_;
  int caret_on_entry_ = 0, selection_start_ = -1, selection_length_ = 0;
};

}  // namespace zerdan::app
