/*
 * Relative luminance and contrast ratio of colours. Each sRGB channel is linearised, the three are
 * weighted into a luminance, and two luminances give (lighter+0.05)/(darker+0.05). WorstContrast
 * and ReadableColour build on ContrastRatio to pick a text colour that reads over every colour
 * behind it.
 */
#include "widgets/contrast.h"

#include <algorithm>
#include <cmath>

namespace zerdan::widgets {

namespace {

double Linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

double RelativeLuminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double WorstContrast(const QColor& colour, std::span<const QColor> behind) {
  // Starting at the maximum ratio of 21 means an empty `behind` yields 21, so any valid preferred
  // colour is accepted there.
  double worst = 21.0;
  for (const QColor& b : behind) worst = std::min(worst, ContrastRatio(colour, b));
  return worst;
}

QColor ReadableColour(std::initializer_list<QColor> preferred, std::span<const QColor> behind,
                      double minimum) {
  for (const QColor& c : preferred) {
    // Invalid colours are skipped. When none passes, the choice on the next lines goes to black if
    // black and white score equally.
    if (c.isValid() && WorstContrast(c, behind) >= minimum) return c;
  }
  const QColor black(Qt::black), white(Qt::white);
  return WorstContrast(black, behind) >= WorstContrast(white, behind) ? black : white;
}

QColor EdgeColour(const QPalette& palette) {
  const QColor a = palette.color(QPalette::Window), b = palette.color(QPalette::WindowText);
  // The integer average truncates. For example, white on black gives 127 in each channel.
  return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

}  // namespace zerdan::widgets
