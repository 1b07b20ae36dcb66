#pragma once

// A keypad key: a push button that never takes the keyboard focus and carries a Tag.

#include <QPushButton>

namespace zerdan::widgets {

class TSpeedButton : public QPushButton {
  Q_OBJECT
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)

 public:
  explicit TSpeedButton(QWidget* parent = nullptr);

  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

 private:
  int tag_ = 0;
};

}  // namespace zerdan::widgets
