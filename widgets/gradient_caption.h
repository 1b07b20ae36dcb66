#pragma once

// The window's own title bar for a frameless window: a horizontal gradient behind the small icon
// and the title, and the minimise, maximise/restore and close buttons at the right. Dragging the
// bar moves the window, a double click maximises or restores it.

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QPoint>
#include <QWidget>
#include <vector>

namespace zerdan::widgets {

// One band of the caption gradient: pixels [left, right) of the bar.
struct CaptionBand {
  int left = 0;
  int right = 0;
  QColor color;
};

// The bands over a bar `width` pixels wide. The gradient starts a quarter of the width to the left
// of the bar so the visible left edge is already a fifth of the way; `steps` bands of equal width
// (at least 2, no more than pixels), colours in equal steps; pixels left at the right take `end`.
// Only the parts that fall on the bar are returned.
std::vector<CaptionBand> CaptionBands(int width, const QColor& start, const QColor& end,
                                      int steps = 64);

// The title as it fits in `available` pixels: cut short with "..." in place of what does not fit.
QString ElideTitle(const QString& title, const class QFontMetrics& metrics, int available);

class TCaptionButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Kind { Minimise, Maximise, Restore, Close };
  TCaptionButton(Kind kind, QWidget* parent);
  void SetKind(Kind kind);
  Kind kind() const { return kind_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Kind kind_;
  bool hovered_ = false;
};

class TGradientCaption : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int GradientSteps READ GradientSteps WRITE SetGradientSteps)

 public:
  explicit TGradientCaption(QWidget* parent = nullptr);

  void SetTitle(const QString& title);
  QString Title() const { return title_; }
  void SetIcon(const QIcon& icon);
  int GradientSteps() const { return steps_; }
  void SetGradientSteps(int steps);

  // Whether the window is active: the gradient when active, a plain fill otherwise.
  void SetActive(bool active);
  bool IsActive() const { return active_; }
  // Keeps the maximise button's glyph in step with the window's state.
  void SetMaximised(bool maximised);

  // The colours the bar paints with, from the palette.
  QColor StartColor() const;
  QColor EndColor(bool active) const;
  QColor TextColor(bool active) const;

  // The part of the bar the gradient covers: from the left edge to the caption buttons.
  QRect GradientRect() const;

  static int BarHeight();
  QSize sizeHint() const override;

 signals:
  void MinimiseRequested();
  void MaximiseRestoreRequested();
  void CloseRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void PlaceButtons();

  QString title_;
  QIcon icon_;
  int steps_ = 64;
  bool active_ = true;
  TCaptionButton* minimise_;
  TCaptionButton* maximise_;
  TCaptionButton* close_;
  // Drag state: the press point, and the window's origin when the system will not move it.
  bool pressed_ = false;
  bool manual_move_ = false;
  QPoint press_global_;
  QPoint window_origin_;
};

}  // namespace zerdan::widgets
