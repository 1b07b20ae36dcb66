#pragma once

// The window's Move and Size from the keyboard: the arrow keys move the window or an edge (the
// first arrow of Size picks the edge), Ctrl makes the steps single pixels, Enter or a click ends,
// Escape puts the window back where it was. Where the window cannot place itself (Wayland), there
// is no Move, and Size moves the right and bottom edges only.

#include <QObject>
#include <QPointer>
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

 signals:
  // A keyboard Move or Size began; it ended, with the window where it was taken (`kept`) or put
  // back.
  void Started(Mode mode);
  void Finished(Mode mode, bool kept);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Step(int key, bool fine);
  void Finish(bool keep);
  void Apply(const QRect& geometry);

  QWidget* anchor_;
  QPointer<QWidget> focus_;  // the focused widget while an adjustment runs
  Mode mode_ = Mode::None;
  QRect original_;
  Qt::Edges edges_;
};

}  // namespace zerdan::widgets
