#include "widgets/gradient_caption.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>
#include <algorithm>

namespace zerdan::widgets {

namespace {

constexpr int kBarHeight = 24;
constexpr int kButtonWidth = 30;
constexpr int kIconSize = 16;
constexpr int kIconLeft = 3;
constexpr int kTitleGap = 2;

int Step(int from, int to, int i, int last) { return from + (to - from) * i / last; }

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
  const int origin = -(width / 4);
  const int span = width - origin;
  const int count = std::clamp(steps, 2, std::max(2, span));
  const int band_width = std::max(1, span / count);
  const auto add = [&](int left, int right, const QColor& color) {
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

// ---- caption buttons ----

TCaptionButton::TCaptionButton(Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
}

void TCaptionButton::SetKind(Kind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  update();
}

QSize TCaptionButton::sizeHint() const { return QSize(kButtonWidth, kBarHeight); }

void TCaptionButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void TCaptionButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void TCaptionButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  QColor background = pal.color(QPalette::Window);
  QColor glyph = pal.color(QPalette::WindowText);
  if (isDown() || hovered_) {
    if (kind_ == Kind::Close) {
      background = isDown() ? QColor(0xa0, 0x10, 0x10) : QColor(0xe8, 0x11, 0x23);
      glyph = Qt::white;
    } else {
      background = isDown() ? pal.color(QPalette::Mid) : pal.color(QPalette::Midlight);
    }
  }
  p.fillRect(rect(), background);
  // Glyphs are drawn as vectors so they stay sharp at any scale.
  p.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(glyph, 1.2);
  pen.setCapStyle(Qt::SquareCap);
  pen.setJoinStyle(Qt::MiterJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QPointF c = QRectF(rect()).center();
  const qreal h = 4.5;  // half the glyph's size
  switch (kind_) {
    case Kind::Minimise:
      p.drawLine(QPointF(c.x() - h, c.y() + h), QPointF(c.x() + h, c.y() + h));
      break;
    case Kind::Maximise:
      p.drawRect(QRectF(c.x() - h, c.y() - h, 2 * h, 2 * h));
      p.drawLine(QPointF(c.x() - h, c.y() - h + 1), QPointF(c.x() + h, c.y() - h + 1));
      break;
    case Kind::Restore: {
      const qreal s = 2 * h - 2.5;
      p.drawRect(QRectF(c.x() - h, c.y() - h + 2.5, s, s));
      QPainterPath back;
      back.moveTo(c.x() - h + 2.5, c.y() - h + 2.5);
      back.lineTo(c.x() - h + 2.5, c.y() - h);
      back.lineTo(c.x() + h, c.y() - h);
      back.lineTo(c.x() + h, c.y() + h - 2.5);
      back.lineTo(c.x() + h - 2.5, c.y() + h - 2.5);
      p.drawPath(back);
      break;
    }
    case Kind::Close:
      p.drawLine(QPointF(c.x() - h, c.y() - h), QPointF(c.x() + h, c.y() + h));
      p.drawLine(QPointF(c.x() - h, c.y() + h), QPointF(c.x() + h, c.y() - h));
      break;
  }
}

// ---- the bar ----

TGradientCaption::TGradientCaption(QWidget* parent)
    : QWidget(parent),
      minimise_(new TCaptionButton(TCaptionButton::Kind::Minimise, this)),
      maximise_(new TCaptionButton(TCaptionButton::Kind::Maximise, this)),
      close_(new TCaptionButton(TCaptionButton::Kind::Close, this)) {
  setObjectName(QStringLiteral("GradientCaption1"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
  setFixedHeight(kBarHeight);
  setFont(CaptionFont(font()));
  minimise_->setObjectName(QStringLiteral("MinimiseButton"));
  maximise_->setObjectName(QStringLiteral("MaximiseButton"));
  close_->setObjectName(QStringLiteral("CloseButton"));
  minimise_->setAccessibleName(tr("Minimise"));
  maximise_->setAccessibleName(tr("Maximise"));
  close_->setAccessibleName(tr("Close"));
  connect(minimise_, &QAbstractButton::clicked, this, &TGradientCaption::MinimiseRequested);
  connect(maximise_, &QAbstractButton::clicked, this, &TGradientCaption::MaximiseRestoreRequested);
  connect(close_, &QAbstractButton::clicked, this, &TGradientCaption::CloseRequested);
  PlaceButtons();
}

int TGradientCaption::BarHeight() { return kBarHeight; }

QSize TGradientCaption::sizeHint() const { return QSize(3 * kButtonWidth + 100, kBarHeight); }

void TGradientCaption::SetTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  setAccessibleName(title);
  update();
}

void TGradientCaption::SetIcon(const QIcon& icon) {
  icon_ = icon;
  update();
}

void TGradientCaption::SetGradientSteps(int steps) {
  if (steps == steps_) return;
  steps_ = steps;
  update();
}

void TGradientCaption::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  update();
}

void TGradientCaption::SetMaximised(bool maximised) {
  maximise_->SetKind(maximised ? TCaptionButton::Kind::Restore : TCaptionButton::Kind::Maximise);
  maximise_->setAccessibleName(maximised ? tr("Restore") : tr("Maximise"));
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

QRect TGradientCaption::GradientRect() const {
  return QRect(0, 0, std::max(0, width() - 3 * kButtonWidth), height());
}

void TGradientCaption::PlaceButtons() {
  const int right = width();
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
  if (active_) {
    for (const CaptionBand& band :
         CaptionBands(area.width(), StartColor(), EndColor(true), steps_)) {
      p.fillRect(QRect(band.left, 0, band.right - band.left, area.height()), band.color);
    }
  } else {
    p.fillRect(area, EndColor(false));
  }
  const int icon_top = (area.height() - kIconSize) / 2;
  if (!icon_.isNull()) icon_.paint(&p, QRect(kIconLeft, icon_top, kIconSize, kIconSize));
  const int text_left = kIconLeft + kIconSize + kTitleGap;
  const QFontMetrics metrics(font());
  const QString shown = ElideTitle(title_, metrics, std::max(0, area.width() - text_left - 2));
  p.setPen(TextColor(active_));
  p.drawText(QRect(text_left, 0, area.width() - text_left, area.height()),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void TGradientCaption::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  manual_move_ = false;
  press_global_ = event->globalPosition().toPoint();
  window_origin_ = window()->pos();
  event->accept();
}

void TGradientCaption::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  const QPoint global = event->globalPosition().toPoint();
  if (manual_move_) {
    window()->move(window_origin_ + (global - press_global_));
    return;
  }
  // The move starts only once the mouse really drags, so a double click still reaches us.
  if ((global - press_global_).manhattanLength() < QApplication::startDragDistance()) return;
  QWindow* handle = window()->windowHandle();
  if (window()->isMaximized()) return;
  if (handle != nullptr && handle->startSystemMove()) {
    pressed_ = false;
  } else {
    manual_move_ = true;  // no window manager to ask: move it ourselves
    window()->move(window_origin_ + (global - press_global_));
  }
}

void TGradientCaption::mouseReleaseEvent(QMouseEvent* event) {
  pressed_ = false;
  manual_move_ = false;
  QWidget::mouseReleaseEvent(event);
}

void TGradientCaption::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  pressed_ = false;
  emit MaximiseRestoreRequested();
}

}  // namespace zerdan::widgets
