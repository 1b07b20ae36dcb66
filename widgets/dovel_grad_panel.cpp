/*
 * Paints a panel in two passes. The plain pass draws the outer bevel, a border strip in the window
 * colour, the inner bevel, the face and a caption centred in the face. When the gradient is on, a
 * second pass covers the rectangle inside those frames with one colour line per row or column and
 * writes the caption again on top. InsideRect shrinks by the same widths the plain pass takes off,
 * so the gradient meets the inner bevel. Setters store through Assign, so a changed value
 * schedules one repaint.
 */
#include "widgets/dovel_grad_panel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <cmath>

namespace zerdan::widgets {

namespace {

// A one-level 3D frame: light on the top and left, dark on the bottom and right (which also
// take the top-right and bottom-left corners).
void Frame3D(QPainter& painter, QRect& rect, const QColor& top_left, const QColor& bottom_right,
             int width) {
  // Each pass draws one ring and shrinks rect by a pixel on every side, so the caller's rect ends
  // as the area inside the frame; the loop stops early once nothing is left.
  for (int i = 0; i < width && rect.width() > 0 && rect.height() > 0; ++i) {
    const int l = rect.left(), t = rect.top(), w = rect.width(), h = rect.height();
    painter.fillRect(QRect(l, t, w - 1, 1), top_left);
    painter.fillRect(QRect(l, t, 1, h - 1), top_left);
    painter.fillRect(QRect(l + w - 1, t, 1, h), bottom_right);
    painter.fillRect(QRect(l, t + h - 1, w, 1), bottom_right);
    rect.adjust(1, 1, -1, -1);
  }
}

quint16 Mix(quint16 from, quint16 to, qint64 step, qint64 last) {
  // The difference is taken in 64 bits, so a 16-bit range times a row index cannot overflow, and
  // the division truncates towards zero: 0 to 65535 at step 1 of 2 gives 32767, while 65535 down
  // to 0 gives 32768.
  return static_cast<quint16>(from + (static_cast<qint64>(to) - from) * step / last);
}

}  // namespace

TDovelGradPanel::TDovelGradPanel(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(false);
  // Qt skips clearing the background because the plain pass fills the face itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TDovelGradPanel::SetColorBegin(TColor value) { Assign(color_begin_, value); }

void TDovelGradPanel::SetColorEnd(TColor value) { Assign(color_end_, value); }

void TDovelGradPanel::SetGradDirect(TGradDirect value) { Assign(grad_direct_, value); }

void TDovelGradPanel::SetUseGradient(bool value) { Assign(use_gradient_, value); }

void TDovelGradPanel::SetCaption(const QString& value) { Assign(caption_, value); }

void TDovelGradPanel::SetBevelOuter(TBevelCut value) { Assign(bevel_outer_, value); }

void TDovelGradPanel::SetBevelInner(TBevelCut value) { Assign(bevel_inner_, value); }

void TDovelGradPanel::SetBevelWidth(int value) {
  // Widths below 1 are ignored and the old value stays.
  if (value < 1) return;
  Assign(bevel_width_, value);
}

void TDovelGradPanel::SetBorderWidth(int value) {
  // A border of 0 means none; negative widths are ignored.
  if (value < 0) return;
  Assign(border_width_, value);
}

QRect TDovelGradPanel::InsideRect() const {
  QRect r = rect();
  // Default settings (a raised outer bevel of width 1, no border, no inner bevel) shrink a 100x50
  // panel to a 98x48 inside at (1, 1).
  int shrink = border_width_;
  if (bevel_outer_ != bvNone) shrink += bevel_width_;
  if (bevel_inner_ != bvNone) shrink += bevel_width_;
  return r.adjusted(shrink, shrink, -shrink, -shrink);
}

QPoint TDovelGradPanel::CentredTextOrigin(QSize panel, QSize text) {
  // std::nearbyint rounds halves to even under the default rounding mode.
  const auto centre = [](int outer, int inner) {
    // Panel 100 and text 35 give 32.5, which rounds to 32; panel 101 and text 40 give 30.5, which
    // rounds to 30. A text larger than the panel gives a negative origin.
    return static_cast<int>(std::nearbyint(outer / 2.0 - inner / 2.0));
  };
  return QPoint(centre(panel.width(), text.width()), centre(panel.height(), text.height()));
}

void TDovelGradPanel::PaintPlainPanel(QPainter& painter) {
  const QPalette& pal = palette();
  const QColor light = pal.color(QPalette::Light);
  const QColor dark = pal.color(QPalette::Dark);
  const QColor face = pal.color(QPalette::Window);
  QRect r = rect();
  if (bevel_outer_ != bvNone) {
    Frame3D(painter, r, bevel_outer_ == bvRaised ? light : dark,
            bevel_outer_ == bvRaised ? dark : light, bevel_width_);
  }
  if (border_width_ > 0) {
    painter.fillRect(r, face);
    r.adjust(border_width_, border_width_, -border_width_, -border_width_);
  }
  if (bevel_inner_ != bvNone) {
    Frame3D(painter, r, bevel_inner_ == bvRaised ? light : dark,
            bevel_inner_ == bvRaised ? dark : light, bevel_width_);
  }
  // After wide frames r can be empty, and then no face is filled.
  if (r.isValid()) painter.fillRect(r, face);
  if (!caption_.isEmpty()) {
    painter.setPen(pal.color(QPalette::WindowText));
    painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, caption_);
  }
}

void TDovelGradPanel::PaintGradient(QPainter& painter, const QRect& inside) {
  if (!inside.isValid()) return;
  const QRgba64 begin = Rgba64OfTColor(color_begin_);
  const QRgba64 end = Rgba64OfTColor(color_end_);
  // One colour per row (or column), going linearly over the 16-bit channels from the first
  // edge to the last.
  const bool vertical = grad_direct_ == gdVert;
  const int count = vertical ? inside.height() : inside.width();
  // A single line divides by 1 rather than 0 and takes the begin colour; otherwise the first line
  // gets begin exactly and the last gets end, so three rows get steps 0, 1/2 and 1.
  const qint64 last = count > 1 ? count - 1 : 1;
  for (int i = 0; i < count; ++i) {
    // With only three channels given, the colour is fully opaque.
    const QColor c = QColor::fromRgba64(Mix(begin.red(), end.red(), i, last),
                                        Mix(begin.green(), end.green(), i, last),
                                        Mix(begin.blue(), end.blue(), i, last));
    if (vertical) {
      painter.fillRect(QRect(inside.left(), inside.top() + i, inside.width(), 1), c);
    } else {
      painter.fillRect(QRect(inside.left() + i, inside.top(), 1, inside.height()), c);
    }
  }
}

void TDovelGradPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintPlainPanel(painter);
  if (!use_gradient_) return;
  // The gradient covers the face and the caption that the plain pass drew inside, so the caption
  // is written again afterwards.
  PaintGradient(painter, InsideRect());
  if (caption_.isEmpty()) return;
  const QFontMetrics metrics(font());
  const QSize text(metrics.horizontalAdvance(caption_), metrics.height());
  // Centred in the whole widget, not in InsideRect, unlike the plain pass, which centres in the
  // face rectangle.
  const QPoint origin = CentredTextOrigin(size(), text);
  painter.setPen(palette().color(QPalette::WindowText));
  // drawText at a point takes the baseline, so the ascent is added to the top of the text box.
  painter.drawText(origin.x(), origin.y() + metrics.ascent(), caption_);
}

}  // namespace zerdan::widgets
