#pragma once

// Legibility of one colour on another: relative luminance and contrast ratio of sRGB colours, the
// measure accessibility guidelines use (4.5:1 for text, 3:1 for large text and controls).

#include <QColor>
#include <QPalette>
#include <initializer_list>
#include <span>

namespace zerdan::widgets {

double RelativeLuminance(const QColor& colour);

// From 1 (no contrast) to 21 (black on white); the order of the two does not matter.
double ContrastRatio(const QColor& a, const QColor& b);

// The lowest contrast of `colour` against any of `behind`.
double WorstContrast(const QColor& colour, std::span<const QColor> behind);

// The first of `preferred` that reaches `minimum` against everything in `behind`; when none does,
// black or white, whichever reads better against the worst of them.
QColor ReadableColour(std::initializer_list<QColor> preferred, std::span<const QColor> behind,
                      double minimum);

// The one-pixel edge of a window without the manager's frame: half way between the window's
// colour and its text, so it stands out on a white desktop as on a black one, in light and dark
// palettes alike.
QColor EdgeColour(const QPalette& palette);

}  // namespace zerdan::widgets
