#pragma once

// The window's own title bar for a frameless window: a horizontal gradient behind the small icon
// and the title, and the minimise, maximise/restore and close buttons drawn on the bar at its
// right. Dragging the bar moves the window, a double click maximises or restores it, and a right
// click or Alt+Space opens the window menu, whose Move and Size work from the keyboard. This file
// paints the bar and puts it together; the buttons, the menu and the window moves have their own.

#include <QColor>
#include <QIcon>
#include <QRect>
#include <QWidget>
#include <vector>

class QMenu;

namespace zerdan::widgets {

class TCaptionButton;
class TKeyboardWindowAdjuster;
class TMoveGrabWatch;
class TWindowMenu;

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

// A stretch of the title [left, right) in the bar's coordinates and the colour it is written in.
struct TitleRun {
  int left = 0;
  int right = 0;
  QColor color;
};

// The colours of a title over the bands: `preferred` where it reads at `minimum` over the whole
// title; otherwise one readable colour per glyph (`glyph_edges` holds each glyph's left edge and,
// last, the title's right end), and per band inside a glyph that no single colour suits.
std::vector<TitleRun> TitleRuns(const std::vector<CaptionBand>& bands,
                                const std::vector<int>& glyph_edges, const QColor& preferred,
                                double minimum);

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

  // Whether the window is active: the gradient when active, a plain fill otherwise. Through a
  // move or resize that the window handed to the window manager it stays active, even where the
  // manager takes the keyboard for it.
  void SetActive(bool active);
  bool IsActive() const { return active_; }
  void SystemMoveResizeStarted();
  // Keeps the maximise button's glyph in step with the window's state.
  void SetMaximised(bool maximised);
  // A box's bar: the close button only, no minimise or maximise.
  void SetCloseOnly(bool close_only);

  // The colours the bar paints with, from the palette.
  QColor StartColor() const;
  QColor EndColor(bool active) const;
  QColor TextColor(bool active) const;

  // The part of the bar the gradient covers: from the left edge to the caption buttons.
  QRect GradientRect() const;

  // The colour the caption buttons' glyphs and the title read best in over the buttons' place.
  QColor ButtonGlyphColor() const;
  // The colour the title is written in at each stretch of it, as it is painted now.
  std::vector<TitleRun> TitleColors() const;
  // The title's place within the bar.
  QRect TitleRect() const;

  // The window menu: Restore, Move, Size, Minimise, Maximise, Close, each enabled as the window's
  // state allows. Opens at `global` (a right click) or under the icon (Alt+Space).
  void ShowWindowMenu(const QPoint& global);
  void ShowWindowMenu();
  // Null until the menu was first opened.
  QMenu* WindowMenu() const;
  TKeyboardWindowAdjuster* KeyboardAdjuster() const { return adjuster_; }

  static constexpr double kMinimumTitleContrast = 4.5;
  static int BarHeight();
  QSize sizeHint() const override;

 signals:
  // The window menu is about to open, by the keyboard or the mouse.
  void WindowMenuOpening();
  void MinimiseRequested();
  void MaximiseRestoreRequested();
  void CloseRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void PlaceButtons();
  int ButtonCount() const { return close_only_ ? 1 : 3; }
  void UpdateActive();
  void BuildWindowMenu();
  std::vector<CaptionBand> PaintedBands() const;

  QString title_;
  QIcon icon_;
  int steps_ = 64;
  bool close_only_ = false;
  bool active_ = true;
  bool window_active_ = true;
  TMoveGrabWatch* grab_watch_ = nullptr;
  TCaptionButton* minimise_;
  TCaptionButton* maximise_;
  TCaptionButton* close_;
  TWindowMenu* menu_ = nullptr;
  TKeyboardWindowAdjuster* adjuster_ = nullptr;
};

}  // namespace zerdan::widgets
