/*
 * Paints a title-bar button. When the parent is a TGradientCaption, the background is the bar's
 * end colour and the glyph uses the bar's glyph colour; any other parent falls back to the
 * palette's Window and WindowText colours. Entering and leaving set hovered_ and request a
 * repaint. Pressing or hovering blends the glyph colour into the background, except for Close,
 * which turns red. The glyph is drawn antialiased around the button's centre.
 */
#include "widgets/caption_button.h"

#include <QPainter>
#include <QPainterPath>

#include "widgets/gradient_caption.h"

namespace zerdan::widgets {

namespace {

// Each channel moves from `from` toward `to` by `share`, and the +0.5 rounds to the nearest value.
// For example, going from 0 toward 255 with a share of 0.2 gives 51.5, which becomes 51.
QColor Mix(const QColor& from, const QColor& to, double share) {
  const auto mix = [share](int a, int b) { return static_cast<int>(a + (b - a) * share + 0.5); };
  return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()),
                mix(from.blue(), to.blue()));
}

}  // namespace

TCaptionButton::TCaptionButton(Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
  // Clicking a bar button must not take focus away from the window's contents.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
}

void TCaptionButton::SetKind(Kind kind) {
  // Setting the same kind again returns early and requests no repaint.
  if (kind == kind_) return;
  kind_ = kind;
  update();
}

QSize TCaptionButton::sizeHint() const { return QSize(kWidth, TGradientCaption::BarHeight()); }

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
  // Drawn on the bar itself: the bar's colour shows through until the mouse comes.
  const auto* bar = qobject_cast<const TGradientCaption*>(parentWidget());
  const QColor behind =
      bar != nullptr ? bar->EndColor(bar->IsActive()) : palette().color(QPalette::Window);
  QColor glyph = bar != nullptr ? bar->ButtonGlyphColor() : palette().color(QPalette::WindowText);
  // The button counts as hot when either the enter and leave flag or underMouse() says the pointer
  // is over it.
  const bool down = isDown(), hot = hovered_ || underMouse();
  if (kind_ == Kind::Close && (down || hot)) {
    // The close button turns red, as on every desktop.
    p.fillRect(rect(), down ? QColor(0xa0, 0x10, 0x10) : QColor(0xe8, 0x11, 0x23));
    glyph = Qt::white;
  } else if (down) {
    // Pressed moves 35% of the way toward the glyph colour and hover 20%. In the idle state
    // nothing is filled, so the bar shows through.
    p.fillRect(rect(), Mix(behind, glyph, 0.35));
  } else if (hot) {
    p.fillRect(rect(), Mix(behind, glyph, 0.2));
  }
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
      // The front square has sides of 2h-2.5 = 6.5 and sits 2.5 lower. The path traces only the
      // visible parts of the square behind: up from the front square's top, across, down, then
      // back to the front square's right side.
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

}  // namespace zerdan::widgets
