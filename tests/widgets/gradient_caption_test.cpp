#include "widgets/gradient_caption.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

#include "tests/support/title_contrast.h"
#include "widgets/contrast.h"

namespace zerdan::widgets {
namespace {

constexpr int kBarWidth = 376;

// A bar with a known palette: black text colour, pure blue caption colour.
class CaptionBar : public ::testing::Test {
 protected:
  void SetUp() override {
    QPalette pal = bar.palette();
    pal.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 0, 255));
    pal.setColor(QPalette::Inactive, QPalette::Mid, QColor(128, 128, 128));
    bar.setPalette(pal);
    bar.resize(kBarWidth, TGradientCaption::BarHeight());
  }

  QImage Render() { return bar.grab().toImage().convertToFormat(QImage::Format_RGB32); }

  TGradientCaption bar;
};

// The band under pixel x of a bar `width` wide: the gradient spans from width/4 left of the bar
// to its right end, in 64 bands of equal width; what is left at the right is the end colour.
int ExpectedBlue(int x, int width) {
  const int origin = -(width / 4);
  const int span = width - origin;
  const int band_width = span / 64;
  const int band = (x - origin) / band_width;
  if (band >= 64) return 255;
  return 255 * band / 63;
}

TEST_F(CaptionBar, ActiveBarShowsTheBandsOnItsBottomRow) {
  bar.SetActive(true);
  const QImage image = Render();
  const int width = bar.GradientRect().width();
  ASSERT_GT(width, 200);
  const int y = image.height() - 1;  // below the icon and the title
  for (int x = 0; x < width; ++x) {
    const QRgb p = image.pixel(x, y);
    ASSERT_EQ(qRed(p), 0) << "x " << x;
    ASSERT_EQ(qGreen(p), 0) << "x " << x;
    ASSERT_EQ(qBlue(p), ExpectedBlue(x, width)) << "x " << x;
  }
  // The visible left edge is already about a fifth of the way to the caption colour.
  EXPECT_NEAR(qBlue(image.pixel(0, y)), 255 / 5, 12);
  EXPECT_EQ(qBlue(image.pixel(width - 1, y)), 255);
}

TEST_F(CaptionBar, InactiveBarIsOnePlainColour) {
  bar.SetActive(false);
  const QImage image = Render();
  const int width = bar.GradientRect().width();
  const int y = image.height() - 1;
  for (int x = 0; x < width; ++x) ASSERT_EQ(image.pixel(x, y), qRgb(128, 128, 128)) << "x " << x;
}

TEST(CaptionBands, BandsTileTheBarAndNeverExceedTheirCount) {
  for (const int width : {2, 7, 100, 286, 1000, 3000}) {
    const auto bands = CaptionBands(width, Qt::black, Qt::white);
    ASSERT_FALSE(bands.empty());
    EXPECT_EQ(bands.front().left, 0);
    EXPECT_EQ(bands.back().right, width);
    EXPECT_EQ(bands.back().color, QColor(Qt::white)) << "width " << width;
    for (std::size_t i = 1; i < bands.size(); ++i) EXPECT_EQ(bands[i].left, bands[i - 1].right);
    EXPECT_LE(bands.size(), 65u);
  }
}

TEST(CaptionBands, FewerStepsGiveFewerBands) {
  const auto bands = CaptionBands(400, Qt::black, Qt::white, 2);
  // Two bands over 500 pixels starting 100 left of the bar: black to 150, white after.
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[0].right, 150);
  EXPECT_EQ(bands[0].color, QColor(Qt::black));
  EXPECT_EQ(bands[1].color, QColor(Qt::white));
}

TEST(ElideTitle, LongTitlesEndWithThreeDots) {
  QFont font;
  font.setPixelSize(12);
  const QFontMetrics metrics(font);
  const QString title = QStringLiteral("Zerdan 3.0");
  EXPECT_EQ(ElideTitle(title, metrics, 1000), title);
  const int available = metrics.horizontalAdvance(title) - 5;
  const QString cut = ElideTitle(title, metrics, available);
  EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
  EXPECT_TRUE(title.startsWith(cut.chopped(3)));
  EXPECT_LE(metrics.horizontalAdvance(cut), available);
}

TEST_F(CaptionBar, ButtonsAndDoubleClickAskTheWindow) {
  QSignalSpy minimise(&bar, &TGradientCaption::MinimiseRequested);
  QSignalSpy maximise(&bar, &TGradientCaption::MaximiseRestoreRequested);
  QSignalSpy close(&bar, &TGradientCaption::CloseRequested);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  QTest::mouseClick(bar.findChild<QWidget*>(QStringLiteral("MinimiseButton")), Qt::LeftButton);
  QTest::mouseClick(bar.findChild<QWidget*>(QStringLiteral("MaximiseButton")), Qt::LeftButton);
  QTest::mouseClick(bar.findChild<QWidget*>(QStringLiteral("CloseButton")), Qt::LeftButton);
  QTest::mouseDClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
  EXPECT_EQ(minimise.count(), 1);
  EXPECT_EQ(maximise.count(), 2);
  EXPECT_EQ(close.count(), 1);
  for (const char* name : {"MinimiseButton", "MaximiseButton", "CloseButton"}) {
    const auto* button = bar.findChild<QWidget*>(QLatin1String(name));
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << name;
    EXPECT_GE(button->x(), bar.GradientRect().right()) << name;
  }
}

// Where one title colour cannot read over the whole gradient, the colour changes from glyph to
// glyph; inside a glyph over the point where dark text starts to read better than light text,
// from band to band.
TEST(TitleRuns, EveryStretchReadsOverEveryBandBehindIt) {
  const auto bands = CaptionBands(286, QColor(200, 200, 200), Qt::black);
  std::vector<int> edges;
  for (int x = 20; x <= 100; x += 8) edges.push_back(x);
  const QColor preferred(128, 128, 128);  // reads nowhere on this gradient
  const std::vector<TitleRun> runs = TitleRuns(bands, edges, preferred, 4.5);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.front().left, 20);
  EXPECT_EQ(runs.back().right, 100);
  bool dark = false, light = false;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(runs[i].left, runs[i - 1].right);
    }
    for (const CaptionBand& band : bands) {
      if (band.right > runs[i].left && band.left < runs[i].right) {
        EXPECT_GE(ContrastRatio(runs[i].color, band.color), 4.5) << runs[i].left;
      }
    }
    dark = dark || runs[i].color == QColor(Qt::black);
    light = light || runs[i].color == QColor(Qt::white);
  }
  EXPECT_TRUE(dark && light);
  // A colour that reads everywhere is kept for the whole title.
  const auto whole = TitleRuns(bands, edges, QColor(255, 255, 0), 1.0);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole.front().color, QColor(255, 255, 0));
}

// The title reads on the rendered pixels whatever the palette makes of the gradient.
TEST_F(CaptionBar, TitleReadsOnPixelsWhereThePaletteTextWouldNot) {
  QPalette pal = bar.palette();
  pal.setColor(QPalette::Active, QPalette::WindowText, QColor(200, 200, 200));
  pal.setColor(QPalette::Active, QPalette::Highlight, Qt::black);
  pal.setColor(QPalette::Active, QPalette::HighlightedText, QColor(128, 128, 128));
  bar.setPalette(pal);
  bar.SetTitle(QStringLiteral("Zerdan 3.0"));
  const QImage image = Render();
  const std::vector<double> glyphs = testing::GlyphContrasts(bar, image, 0, image.height() - 1);
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    EXPECT_GE(glyphs[i], TGradientCaption::kMinimumTitleContrast) << "glyph " << i;
}

}  // namespace
}  // namespace zerdan::widgets
