#pragma once

// The window's Move and Size from the keyboard: the arrow keys move the window or an edge (the
// first arrow of Size picks the edge), Ctrl makes the steps single pixels, Enter or a click ends,
// Escape puts the window back where it was. Where the window cannot place itself (Wayland), there
// is no Move, and Size moves the right and bottom edges only.

#include <QObject>
#include <QRect>

class QWidget;

namespace zerdan::widgets {

class TKeyboardWindowAdjuster : public QObject {
  Q_OBJECT
 public:
  enum class Mode { None, Move, Size };
  // Adjusts the window that `anchor` sits in.
  explicit TKeyboardWindowAdjuster(QWidget* anchor);
  ~TKeyboardWindowAdjuster() override;
  void Start(Mode mode);
  Mode mode() const { return mode_; }
  static constexpr int kStep = 10;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Step(int key, bool fine);
  void Finish(bool keep);
  void Apply(const QRect& geometry);

  QWidget* anchor_;
  Mode mode_ = Mode::None;
  QRect original_;
  Qt::Edges edges_;
};

}  // namespace zerdan::widgets
