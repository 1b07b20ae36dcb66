#pragma once

// A button of the window's own title bar: minimise, maximise or restore, close. Drawn on the
// bar's colours as vector glyphs, it never takes the keyboard focus.

#include <QAbstractButton>

namespace zerdan::widgets {

class TCaptionButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Kind { Minimise, Maximise, Restore, Close };
  TCaptionButton(Kind kind, QWidget* parent);
  void SetKind(Kind kind);
  Kind kind() const { return kind_; }
  QSize sizeHint() const override;
  static constexpr int kWidth = 30;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Kind kind_;
  bool hovered_ = false;
};

}  // namespace zerdan::widgets
