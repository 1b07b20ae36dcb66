/*
 * Builds and paints a title bar. The part left of the caption buttons gets a banded horizontal
 * gradient, or one flat band when inactive, and the buttons' strip is filled with the end colour.
 * The icon and an elided title are then drawn on top. CaptionBands splits the bar into colour
 * bands, ElideTitle shortens the title, and TitleRuns picks a readable title colour for each
 * stretch over those bands. TitleColors and paintEvent elide with the same font and width, so the
 * glyph edges measured match what is drawn. The window menu and the move watch are made on first
 * use; keyboard Move and Size go through the adjuster made in the constructor.
 */
#include "widgets/gradient_caption.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <algorithm>

#include "widgets/caption_button.h"
#include "widgets/contrast.h"
#include "widgets/keyboard_window_adjuster.h"
#include "widgets/move_grab_watch.h"
#include "widgets/title_drag.h"
#include "widgets/window_menu.h"

namespace zerdan::widgets {

namespace {

constexpr int kBarHeight = 24;
constexpr int kButtonWidth = TCaptionButton::kWidth;
constexpr int kIconSize = 16;
constexpr int kIconLeft = 3;
constexpr int kTitleGap = 2;

// Integer interpolation of one 0–255 channel. Callers pass last = count - 1, which is at least 1
// because count is at least 2.
int Step(int from, int to, int i, int last) { return from + (to - from) * i / last; }

// The colours of the bands that overlap [left, right).
std::vector<QColor> ColorsBehind(const std::vector<CaptionBand>& bands, int left, int right) {
  std::vector<QColor> colors;
  for (const CaptionBand& band : bands) {
    // Half-open overlap: a band that ends exactly at left does not count. Colours are kept in band
    // order, repeats included.
    if (band.right > left && band.left < right) colors.push_back(band.color);
  }
  return colors;
}

QFont CaptionFont(const QFont& base) {
  QFont font = base;
  font.setBold(true);
  font.setPixelSize(12);
  return font;
}

}  // namespace

std::vector<CaptionBand> CaptionBands(int width, const QColor& start, const QColor& end,
                                      int steps) {
  std::vector<CaptionBand> bands;
  if (width <= 0) return bands;
  // For width 400, origin is -100 and span is 500, so 64 steps give bands 7 pixels wide from -100.
  // The first band seen runs from -2 to 5 and is clipped to [0, 5). The last computed band ends at
  // 348, which leaves [348, 400) to the end colour.
  const int origin = -(width / 4);
  const int span = width - origin;
  // count is kept between 2 and the span, or is 2 when the span is smaller, so band_width is at
  // least 1. For width 1 the span is 1 and count is 2, and only the start-colour band [0, 1)
  // survives clipping.
  const int count = std::clamp(steps, 2, std::max(2, span));
  const int band_width = std::max(1, span / count);
  const auto add = [&](int left, int right, const QColor& color) {
    // Parts outside the bar are cut off, and a band left empty is dropped.
    left = std::max(left, 0);
    right = std::min(right, width);
    if (left < right) bands.push_back(CaptionBand{left, right, color});
  };
  for (int i = 0; i < count; ++i) {
    const QColor color(Step(start.red(), end.red(), i, count - 1),
                       Step(start.green(), end.green(), i, count - 1),
                       Step(start.blue(), end.blue(), i, count - 1));
    add(origin + i * band_width, origin + (i + 1) * band_width, color);
  }
  // Integer division leaves span % count pixels after the last band; they take end, as the last
  // band already does.
  add(origin + count * band_width, width, end);
  return bands;
}

QString ElideTitle(const QString& title, const QFontMetrics& metrics, int available) {
  if (metrics.horizontalAdvance(title) <= available) return title;
  const QString dots = QStringLiteral("...");
  QString cut = title;
  while (!cut.isEmpty() && metrics.horizontalAdvance(cut + dots) > available) cut.chop(1);
  return cut + dots;
}

std::vector<TitleRun> TitleRuns(const std::vector<CaptionBand>& bands,
                                const std::vector<int>& glyph_edges, const QColor& preferred,
                                double minimum) {
  std::vector<TitleRun> runs;
  // An empty title gives one edge and so no runs, and nothing is drawn.
  if (glyph_edges.size() < 2) return runs;
  const auto reads = [&](const QColor& c, int left, int right) {
    const std::vector<QColor> behind = ColorsBehind(bands, left, right);
    return WorstContrast(c, behind) >= minimum;
  };
  const int title_left = glyph_edges.front(), title_right = glyph_edges.back();
  // When preferred reads over every band under the whole title, one run covers it all.
  if (reads(preferred, title_left, title_right))
    return {TitleRun{title_left, title_right, preferred}};
  for (std::size_t i = 0; i + 1 < glyph_edges.size(); ++i) {
    const int left = glyph_edges[i], right = glyph_edges[i + 1];
    // Edges that do not advance are skipped.
    if (right <= left) continue;
    // A glyph's antialiased edges reach a pixel beyond its advance.
    const std::vector<QColor> behind = ColorsBehind(bands, left - 1, right + 1);
    const QColor color = ReadableColour({preferred}, behind, minimum);
    if (WorstContrast(color, behind) >= minimum) {
      // A glyph next to one that got the same colour extends that run instead of adding another.
      if (!runs.empty() && runs.back().color == color && runs.back().right == left) {
        runs.back().right = right;
      } else {
        runs.push_back(TitleRun{left, right, color});
      }
      continue;
    }
    // No one colour suits the whole glyph: each band under it gets its own.
    for (const CaptionBand& band : bands) {
      const int l = std::max(left, band.left), r = std::min(right, band.right);
      if (l >= r) continue;
      const QColor one[] = {band.color};
      // These per-band colours are pushed without checking them against minimum.
      runs.push_back(TitleRun{l, r, ReadableColour({preferred}, one, minimum)});
    }
  }
  return runs;
}

TGradientCaption::TGradientCaption(QWidget* parent)
    : QWidget(parent),
      minimise_(new TCaptionButton(TCaptionButton::Kind::Minimise, this)),
      maximise_(new TCaptionButton(TCaptionButton::Kind::Maximise, this)),
      close_(new TCaptionButton(TCaptionButton::Kind::Close, this)) {
  setObjectName(QStringLiteral("GradientCaption1"));
  // paintEvent fills the whole bar itself, so Qt skips clearing the background.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
  setFixedHeight(kBarHeight);
  setFont(CaptionFont(font()));
  minimise_->setObjectName(QStringLiteral("MinimiseButton"));
  maximise_->setObjectName(QStringLiteral("MaximiseButton"));
  close_->setObjectName(QStringLiteral("CloseButton"));
  minimise_->setAccessibleName(QStringLiteral("Свернуть"));
  maximise_->setAccessibleName(QStringLiteral("Развернуть"));
  close_->setAccessibleName(QStringLiteral("Закрыть"));
  connect(minimise_, &QAbstractButton::clicked, this, &TGradientCaption::MinimiseRequested);
  connect(maximise_, &QAbstractButton::clicked, this, &TGradientCaption::MaximiseRestoreRequested);
  connect(close_, &QAbstractButton::clicked, this, &TGradientCaption::CloseRequested);
  // Placed now against the initial width; resizeEvent places them again on each resize.
  PlaceButtons();
  auto* drag = new TTitleDrag(this);
  connect(drag, &TTitleDrag::SystemMoveStarted, this, &TGradientCaption::SystemMoveResizeStarted);
  connect(drag, &TTitleDrag::DoubleClicked, this, &TGradientCaption::MaximiseRestoreRequested);
  adjuster_ = new TKeyboardWindowAdjuster(this);
  // Alt+Space opens the window menu wherever the focus is in the window.
  auto* menu_key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
  menu_key->setContext(Qt::WindowShortcut);
  // qOverload<> picks the argument-less ShowWindowMenu, which opens below the bar's left corner.
  connect(menu_key, &QShortcut::activated, this, qOverload<>(&TGradientCaption::ShowWindowMenu));
}

void TGradientCaption::BuildWindowMenu() {
  menu_ = new TWindowMenu(this);
  // Restore and Maximise act on the window here. Minimise and Close are forwarded as the caption's
  // own signals, so the owner handles them as it handles the buttons.
  connect(menu_, &TWindowMenu::RestoreRequested, this, [this] { window()->showNormal(); });
  connect(menu_, &TWindowMenu::MoveRequested, this,
          [this] { adjuster_->Start(TKeyboardWindowAdjuster::Mode::Move); });
  connect(menu_, &TWindowMenu::SizeRequested, this,
          [this] { adjuster_->Start(TKeyboardWindowAdjuster::Mode::Size); });
  connect(menu_, &TWindowMenu::MinimiseRequested, this, &TGradientCaption::MinimiseRequested);
  connect(menu_, &TWindowMenu::MaximiseRequested, this, [this] { window()->showMaximized(); });
  connect(menu_, &TWindowMenu::CloseRequested, this, &TGradientCaption::CloseRequested);
}

QMenu* TGradientCaption::WindowMenu() const { return menu_; }

void TGradientCaption::ShowWindowMenu(const QPoint& global) {
  // No menu opens while a keyboard Move or Size runs. That mode holds the keyboard grab and ends
  // on Enter, Escape or a click.
  if (adjuster_->mode() != TKeyboardWindowAdjuster::Mode::None) return;
  // Built on first use: the window opens a little sooner without it.
  if (menu_ == nullptr) BuildWindowMenu();
  // The entries are refreshed for the window's current state on each opening, and
  // WindowMenuOpening is emitted before the menu shows.
  menu_->UpdateFor(window());
  emit WindowMenuOpening();
  menu_->popup(global);
  // Selected after popup, so keyboard users start on the first entry.
  menu_->SelectFirstEntry();
}

// (0, height()) is the bar's bottom-left corner, so the menu drops just below the icon.
void TGradientCaption::ShowWindowMenu() { ShowWindowMenu(mapToGlobal(QPoint(0, height()))); }

void TGradientCaption::contextMenuEvent(QContextMenuEvent* event) {
  ShowWindowMenu(event->globalPos());
  // Accepted so that the right click goes no further up the parents.
  event->accept();
}

int TGradientCaption::BarHeight() { return kBarHeight; }

QSize TGradientCaption::sizeHint() const {
  // Room for the visible buttons plus 100 pixels for the icon and title.
  return QSize(ButtonCount() * kButtonWidth + 100, kBarHeight);
}

void TGradientCaption::SetTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  setAccessibleName(title);
  update();
}

void TGradientCaption::SetIcon(const QIcon& icon) {
  // Always repaints, since icons are not compared.
  icon_ = icon;
  update();
}

void TGradientCaption::SetGradientSteps(int steps) {
  if (steps == steps_) return;
  // Stored as given; CaptionBands clamps it to at least 2 when the bar is painted.
  steps_ = steps;
  update();
}

void TGradientCaption::SetActive(bool active) {
  window_active_ = active;
  UpdateActive();
}

void TGradientCaption::UpdateActive() {
  // The bar stays active while the grab watch reports the window held, even if the window reported
  // itself inactive; a repaint follows only when the result changes.
  const bool active = window_active_ || (grab_watch_ != nullptr && grab_watch_->Held());
  if (active == active_) return;
  active_ = active;
  update();
}

void TGradientCaption::SystemMoveResizeStarted() {
  // Only on the X11 (xcb) platform; elsewhere nothing is watched.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  // Made on the first move, so that the window opens without it.
  if (grab_watch_ == nullptr) {
    // Parented to the window and connected once; it is armed again for each move.
    grab_watch_ = new TMoveGrabWatch(window());
    connect(grab_watch_, &TMoveGrabWatch::HeldChanged, this, &TGradientCaption::UpdateActive);
  }
  grab_watch_->Arm();
}

void TGradientCaption::SetCloseOnly(bool close_only) {
  close_only_ = close_only;
  minimise_->setVisible(!close_only);
  maximise_->setVisible(!close_only);
  // Hidden buttons are still placed. ButtonCount changes the gradient's width, hence the repaint.
  PlaceButtons();
  update();
}

void TGradientCaption::SetMaximised(bool maximised) {
  maximise_->SetKind(maximised ? TCaptionButton::Kind::Restore : TCaptionButton::Kind::Maximise);
  maximise_->setAccessibleName(maximised ? QStringLiteral("Восстановить")
                                         : QStringLiteral("Развернуть"));
}

QColor TGradientCaption::StartColor() const {
  return palette().color(QPalette::Active, QPalette::WindowText);
}

QColor TGradientCaption::EndColor(bool active) const {
  return active ? palette().color(QPalette::Active, QPalette::Highlight)
                : palette().color(QPalette::Inactive, QPalette::Mid);
}

QColor TGradientCaption::TextColor(bool active) const {
  return active ? palette().color(QPalette::Active, QPalette::HighlightedText)
                : palette().color(QPalette::Inactive, QPalette::WindowText);
}

QColor TGradientCaption::ButtonGlyphColor() const {
  // The buttons sit on the strip that paintEvent fills with the end colour.
  const QColor behind[] = {EndColor(active_)};
  return ReadableColour({TextColor(active_)}, behind, kMinimumTitleContrast);
}

QRect TGradientCaption::TitleRect() const {
  // 3 + 16 + 2 = 21: the title starts 21 pixels in and ends at the gradient's right edge, with
  // width 0 when the gradient is narrower.
  const int text_left = kIconLeft + kIconSize + kTitleGap;
  return QRect(text_left, 0, std::max(0, GradientRect().width() - text_left), height());
}

std::vector<CaptionBand> TGradientCaption::PaintedBands() const {
  const QRect area = GradientRect();
  if (active_) return CaptionBands(area.width(), StartColor(), EndColor(true), steps_);
  // Inactive: one flat band across the gradient area.
  return {CaptionBand{0, area.width(), EndColor(false)}};
}

std::vector<TitleRun> TGradientCaption::TitleColors() const {
  const QRect place = TitleRect();
  const QFontMetrics metrics(font());
  // The same elision as paintEvent, 2 pixels short of the title's place.
  const QString shown = ElideTitle(title_, metrics, std::max(0, place.width() - 2));
  std::vector<int> edges;
  for (qsizetype i = 0; i <= shown.size(); ++i) {
    // A position between a high and a low surrogate is no glyph boundary, so no edge falls inside
    // a pair. For "Ab" the edges are 21, 21 plus the width of "A", and 21 plus the width of "Ab".
    if (i > 0 && i < shown.size() && shown.at(i).isLowSurrogate()) continue;
    edges.push_back(place.left() + metrics.horizontalAdvance(shown.left(i)));
  }
  return TitleRuns(PaintedBands(), edges, TextColor(active_), kMinimumTitleContrast);
}

QRect TGradientCaption::GradientRect() const {
  // Clamped at 0 when the bar is narrower than its buttons.
  return QRect(0, 0, std::max(0, width() - ButtonCount() * kButtonWidth), height());
}

void TGradientCaption::PlaceButtons() {
  const int right = width();
  // Laid out right to left from the bar's edge; this is done in close-only mode too, where two of
  // the buttons are hidden.
  close_->setGeometry(right - kButtonWidth, 0, kButtonWidth, height());
  maximise_->setGeometry(right - 2 * kButtonWidth, 0, kButtonWidth, height());
  minimise_->setGeometry(right - 3 * kButtonWidth, 0, kButtonWidth, height());
}

void TGradientCaption::resizeEvent(QResizeEvent* event) {
  PlaceButtons();
  QWidget::resizeEvent(event);
}

void TGradientCaption::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect area = GradientRect();
  for (const CaptionBand& band : PaintedBands()) {
    p.fillRect(QRect(band.left, 0, band.right - band.left, area.height()), band.color);
  }
  // The caption buttons sit on the gradient's end colour, so the bar runs unbroken to the edge.
  p.fillRect(QRect(area.right() + 1, 0, width() - area.width(), height()), EndColor(active_));
  // (24 - 16) / 2 = 4 pixels from the top.
  const int icon_top = (area.height() - kIconSize) / 2;
  if (!icon_.isNull()) icon_.paint(&p, QRect(kIconLeft, icon_top, kIconSize, kIconSize));
  const QRect place = TitleRect();
  const QFontMetrics metrics(font());
  const QString shown = ElideTitle(title_, metrics, std::max(0, place.width() - 2));
  // The title's colour may change along the gradient so that every glyph stays readable; the
  // whole title is drawn once per stretch, clipped to it, so glyphs keep their places.
  const std::vector<TitleRun> runs = TitleColors();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // The first and last stretches reach past the title, for the glyphs' antialiased edges.
    const int left = i == 0 ? place.left() - 2 : runs[i].left;
    const int right = i + 1 == runs.size() ? area.width() : runs[i].right;
    // Saved and restored so that each pass's clip and pen do not carry into the next.
    p.save();
    p.setClipRect(QRect(left, 0, right - left, height()));
    p.setPen(runs[i].color);
    // Each pass draws the same text at the same place, so only the clip decides which colour a
    // pixel gets.
    p.drawText(place, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    p.restore();
  }
}

}  // namespace zerdan::widgets
