#pragma once

// The title bar's legibility read off its rendered pixels, glyph by glyph: for each glyph, the
// strongest contrast between a pixel of its column and the band colour behind that column.

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <algorithm>
#include <vector>

#include "widgets/contrast.h"
#include "widgets/gradient_caption.h"

namespace zerdan::testing {

// `image` is the bar as rendered; rows [top, bottom) are searched. The bottom row of the image
// holds the band's colour alone: the title is centred well above it.
inline std::vector<double> GlyphContrasts(const widgets::TGradientCaption& bar, const QImage& image,
                                          int top, int bottom) {
  const QRect place = bar.TitleRect();
  const QFontMetrics metrics(bar.font());
  const QString title = bar.Title();
  top = std::max(0, top);
  bottom = std::min(image.height() - 1, bottom);
  std::vector<double> contrasts;
  for (qsizetype i = 0; i < title.size(); ++i) {
    if (title.at(i).isSpace()) continue;
    const int left = place.left() + metrics.horizontalAdvance(title.left(i));
    const int right = place.left() + metrics.horizontalAdvance(title.left(i + 1));
    double strongest = 0;
    for (int x = left; x < right; ++x) {
      const QColor behind = QColor::fromRgb(image.pixel(x, image.height() - 1));
      for (int y = top; y < bottom; ++y) {
        strongest =
            std::max(strongest, widgets::ContrastRatio(QColor::fromRgb(image.pixel(x, y)), behind));
      }
    }
    contrasts.push_back(strongest);
  }
  return contrasts;
}

}  // namespace zerdan::testing
