/*
 * Tests for TDovelGradPanel. Each test renders the panel off screen into an RGB32 image and reads
 * pixels to check the default properties, the gradient's edge rows and columns inside the bevel,
 * the plain-panel mode, the inside rectangle's geometry, which setters request a repaint, and
 * where the caption is placed. RowIs and ColumnIs report the first pixel that differs. Light, Dark
 * and Face take the bevel and face colours from the panel's own palette, so the expectations
 * follow whichever style is active.
 */
#include "widgets/dovel_grad_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QTest>

#include "widgets/tcolor.h"

namespace zerdan::widgets {
namespace {

// grab() paints the widget into a pixmap without showing it. Converting to Format_RGB32 makes
// pixel() return opaque 0xffRRGGBB values, which compare equal to what qRgb builds.
QImage Render(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb Rgb(int r, int g, int b) { return qRgb(r, g, b); }

// The bevel's light and dark edges and the plain panel's face come from these palette roles, so
// the tests never hard-code a style's colours.
QRgb Light(const QWidget& w) { return w.palette().color(QPalette::Light).rgb(); }
QRgb Dark(const QWidget& w) { return w.palette().color(QPalette::Dark).rgb(); }
QRgb Face(const QWidget& w) { return w.palette().color(QPalette::Window).rgb(); }

// Every pixel of row y from x0 to x1 inclusive has colour c.
::testing::AssertionResult RowIs(const QImage& image, int y, int x0, int x1, QRgb c) {
  // Both ends are inclusive. The loop stops at the first mismatch, so a failure names a single
  // pixel, with both colours printed in hex.
  for (int x = x0; x <= x1; ++x) {
    if (image.pixel(x, y) != c) {
      return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                           << image.pixel(x, y) << ", expected " << c;
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ColumnIs(const QImage& image, int x, int y0, int y1, QRgb c) {
  for (int y = y0; y <= y1; ++y) {
    if (image.pixel(x, y) != c) {
      return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                           << image.pixel(x, y) << ", expected " << c;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(DovelGradPanel, DefaultsAreBlackToWhiteVerticalWithGradient) {
  TDovelGradPanel panel;
  EXPECT_EQ(panel.ColorBegin(), clBlack);
  EXPECT_EQ(panel.ColorEnd(), clWhite);
  EXPECT_EQ(panel.GradDirect(), TDovelGradPanel::gdVert);
  EXPECT_TRUE(panel.UseGradient());
  // Read through the Qt property system, GradDirect must come back as 0 for the default gdVert.
  EXPECT_EQ(panel.property("GradDirect").toInt(), 0);
}

struct GradientCase {
  const char* name;
  TColor begin;
  TColor end;
  // The panel's first and last inside rows: the first one below the top bevel and the last one
  // above the bottom bevel.
  QRgb top;     // first inside row
  QRgb bottom;  // last inside row
};

void PrintTo(const GradientCase& c, std::ostream* os) { *os << c.name; }

class PanelGradient : public ::testing::TestWithParam<GradientCase> {};

// A 376 by 41 panel with its default one-pixel raised bevel has its inside from (1,1) to (w-2,
// h-2). The top row stops at w-2 because the top-right corner pixel belongs to the dark right
// column.
TEST_P(PanelGradient, FirstAndLastInsideRowsHoldTheEdgeColoursInsideARaisedBevel) {
  const GradientCase& c = GetParam();
  TDovelGradPanel panel;
  panel.resize(376, 41);
  panel.SetColorBegin(c.begin);
  panel.SetColorEnd(c.end);
  const QImage image = Render(panel);
  const int w = 376, h = 41;
  EXPECT_TRUE(RowIs(image, 1, 1, w - 2, c.top));
  EXPECT_TRUE(RowIs(image, h - 2, 1, w - 2, c.bottom));
  // Each row one colour.
  for (int y = 1; y < h - 1; ++y) EXPECT_TRUE(RowIs(image, y, 1, w - 2, image.pixel(1, y)));
  // The one-pixel raised bevel: light top and left, dark right and bottom (with those corners).
  EXPECT_TRUE(RowIs(image, 0, 0, w - 2, Light(panel)));
  // Column 0 stops at h-2 because the bottom-left corner belongs to the dark bottom row checked
  // below.
  EXPECT_TRUE(ColumnIs(image, 0, 0, h - 2, Light(panel)));
  EXPECT_TRUE(ColumnIs(image, w - 1, 0, h - 1, Dark(panel)));
  EXPECT_TRUE(RowIs(image, h - 1, 0, w - 1, Dark(panel)));
}

// 0x7F00FF00 must paint as pure green (0,255,0), so the high byte has no effect. clDefault at the
// end must paint as black.
INSTANTIATE_TEST_SUITE_P(
    Colours, PanelGradient,
    ::testing::Values(
        GradientCase{"BlackToWhite", clBlack, clWhite, Rgb(0, 0, 0), Rgb(255, 255, 255)},
        GradientCase{"BlueToDefaultPaintsBlack", clBlue, clDefault, Rgb(0, 0, 255), Rgb(0, 0, 0)},
        GradientCase{"SystemColourIsNotResolved", clBtnFace, clRed, Rgb(15, 0, 0), Rgb(255, 0, 0)},
        GradientCase{"HighByteIgnored", 0x7F00FF00u, clWhite, Rgb(0, 255, 0), Rgb(255, 255, 255)},
        GradientCase{"EqualColoursFillUniformly", clLime, clLime, Rgb(0, 255, 0), Rgb(0, 255, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DovelGradPanel, VerticalGradientFallsSteadilyFromBlueToBlack) {
  TDovelGradPanel panel;
  panel.resize(376, 290);
  panel.SetColorBegin(clBlue);
  panel.SetColorEnd(clDefault);
  const QImage image = Render(panel);
  // previous starts above 255 so row 1 passes whatever its blue is. After that, blue may stay
  // level or fall but never rise.
  int previous = 256;
  for (int y = 1; y <= 288; ++y) {
    const QRgb p = image.pixel(100, y);
    EXPECT_EQ(qRed(p), 0);
    EXPECT_EQ(qGreen(p), 0);
    EXPECT_LE(qBlue(p), previous) << "row " << y;
    previous = qBlue(p);
  }
  // Row 145 is the middle of inside rows 1 to 288, so its blue should be about half of 255, within
  // 2.
  EXPECT_NEAR(qBlue(image.pixel(100, 145)), 127, 2);
}

TEST(DovelGradPanel, HorizontalGradientGoesFromLeftToRight) {
  TDovelGradPanel panel;
  panel.resize(100, 30);
  panel.SetGradDirect(TDovelGradPanel::gdHorz);
  const QImage image = Render(panel);
  // On a 100 by 30 panel the inside columns are 1 to 98 and the rows 1 to 28. The default black
  // start must fill the first column and white the last, with every column a single colour.
  EXPECT_TRUE(ColumnIs(image, 1, 1, 28, Rgb(0, 0, 0)));
  EXPECT_TRUE(ColumnIs(image, 98, 1, 28, Rgb(255, 255, 255)));
  for (int x = 1; x <= 98; ++x) EXPECT_TRUE(ColumnIs(image, x, 1, 28, image.pixel(x, 1)));
}

// With the gradient off, the inside shows the palette's Window colour even though a blue start
// colour and a horizontal direction are set, and the bevel is still drawn.
TEST(DovelGradPanel, WithoutGradientItIsAPlainPanelAndTurnsBack) {
  TDovelGradPanel panel;
  panel.resize(60, 40);
  panel.SetColorBegin(clBlue);
  panel.SetGradDirect(TDovelGradPanel::gdHorz);
  panel.SetUseGradient(false);
  QImage image = Render(panel);
  for (int y = 1; y <= 38; ++y) EXPECT_TRUE(RowIs(image, y, 1, 58, Face(panel)));
  EXPECT_TRUE(RowIs(image, 0, 0, 58, Light(panel)));
  EXPECT_TRUE(RowIs(image, 39, 0, 59, Dark(panel)));

  // Turning the gradient back on must restore the blue start in column 1, which shows that the
  // direction set earlier was kept.
  panel.SetUseGradient(true);
  image = Render(panel);
  EXPECT_TRUE(ColumnIs(image, 1, 1, 38, Rgb(0, 0, 255)));
}

TEST(DovelGradPanel, WithoutBevelsTheGradientCoversTheWholePanel) {
  TDovelGradPanel panel;
  panel.resize(50, 20);
  panel.SetBevelOuter(TDovelGradPanel::bvNone);
  EXPECT_EQ(panel.InsideRect(), QRect(0, 0, 50, 20));
  const QImage image = Render(panel);
  // With no outer bevel, rows 0 and 19 are the gradient's own end rows.
  EXPECT_TRUE(RowIs(image, 0, 0, 49, Rgb(0, 0, 0)));
  EXPECT_TRUE(RowIs(image, 19, 0, 49, Rgb(255, 255, 255)));
}

TEST(DovelGradPanel, InsideRectShrinksByBorderAndEachBevel) {
  TDovelGradPanel panel;
  panel.resize(100, 50);
  EXPECT_EQ(panel.InsideRect(), QRect(1, 1, 98, 48));
  panel.SetBevelInner(TDovelGradPanel::bvLowered);
  panel.SetBorderWidth(2);
  panel.SetBevelWidth(3);
  // 3 for the outer bevel, 2 for the border and 3 for the inner bevel make 8 per side, so the size
  // is 100-16 = 84 by 50-16 = 34.
  EXPECT_EQ(panel.InsideRect(), QRect(8, 8, 84, 34));
}

// Counts the paintings the panel gets.
class CountingPanel : public TDovelGradPanel {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    // Counted before the base class paints, so every paint event that arrives is counted.
    ++paints;
    TDovelGradPanel::paintEvent(event);
  }
};

TEST(DovelGradPanel, SettingAPropertyToItsValueRequestsNoRepaint) {
  CountingPanel panel;
  panel.resize(80, 40);
  panel.show();
  // The window is shown and exposed so that update() really leads to paint events. settle then
  // runs the event loop until the posted ones have been delivered.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  QApplication::processEvents();
  const auto settle = [&] {
    QApplication::processEvents();
    QApplication::sendPostedEvents();
    QApplication::processEvents();
  };
  settle();
  panel.paints = 0;

  // All four setters are given the defaults from the first test, so none of them may schedule a
  // paint.
  panel.SetColorBegin(clBlack);
  panel.SetColorEnd(clWhite);
  panel.SetGradDirect(TDovelGradPanel::gdVert);
  panel.SetUseGradient(true);
  settle();
  EXPECT_EQ(panel.paints, 0);

  // clDefault paints as black too, but it is another value.
  panel.SetColorBegin(clDefault);
  settle();
  // Each real change must produce exactly one paint once the events have settled.
  EXPECT_EQ(panel.paints, 1);
  panel.SetGradDirect(TDovelGradPanel::gdHorz);
  settle();
  EXPECT_EQ(panel.paints, 2);
  panel.SetUseGradient(false);
  settle();
  EXPECT_EQ(panel.paints, 3);
  panel.SetColorEnd(clBlue);
  settle();
  EXPECT_EQ(panel.paints, 4);
}

struct OriginCase {
  const char* name;
  QSize panel;
  QSize text;
  QPoint origin;
};

void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.name; }

class CaptionOrigin : public ::testing::TestWithParam<OriginCase> {};

TEST_P(CaptionOrigin, HalvesGoToTheEvenNeighbour) {
  const OriginCase& c = GetParam();
  // CentredTextOrigin halves the free space in each direction and rounds halves to the even
  // neighbour. For example, (376-51)/2 = 162.5 gives 162, (40-13)/2 = 13.5 gives 14, and (20-51)/2
  // = -15.5 gives -16.
  EXPECT_EQ(TDovelGradPanel::CentredTextOrigin(c.panel, c.text), c.origin);
}

INSTANTIATE_TEST_SUITE_P(
    Rounding, CaptionOrigin,
    ::testing::Values(OriginCase{"HalfDownToEven", {376, 41}, {51, 13}, {162, 14}},
                      OriginCase{"HalfUpToEven", {376, 40}, {49, 13}, {164, 14}},
                      OriginCase{"Exact", {100, 20}, {40, 10}, {30, 5}},
                      OriginCase{"WiderThanPanel", {20, 10}, {51, 13}, {-16, -2}}),
    [](const auto& info) { return std::string(info.param.name); });

// With black at both ends and white text, any inside pixel that is not black is caption ink.
TEST(DovelGradPanel, CaptionIsWrittenCentredOverTheGradient) {
  TDovelGradPanel panel;
  panel.resize(200, 40);
  panel.SetColorBegin(clBlack);
  panel.SetColorEnd(clBlack);
  QPalette pal = panel.palette();
  pal.setColor(QPalette::WindowText, Qt::white);
  panel.setPalette(pal);
  panel.SetCaption(QStringLiteral("WWWW"));
  const QImage image = Render(panel);
  const QFontMetrics metrics(panel.font());
  const QPoint origin = TDovelGradPanel::CentredTextOrigin(
      panel.size(), QSize(metrics.horizontalAdvance(QStringLiteral("WWWW")), metrics.height()));
  int left = 1000, right = -1;
  for (int y = 1; y < 39; ++y) {
    for (int x = 1; x < 199; ++x) {
      if (image.pixel(x, y) != Rgb(0, 0, 0)) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  // If nothing was drawn, left and right keep their starting values, so the test stops here.
  ASSERT_GE(right, 0) << "no caption drawn";
  // One pixel of slack on each side allows for antialiased glyph edges.
  EXPECT_GE(left, origin.x() - 1);
  EXPECT_LE(right, origin.x() + metrics.horizontalAdvance(QStringLiteral("WWWW")) + 1);
  EXPECT_NEAR((left + right) / 2.0, 100, 3);
}

}  // namespace
}  // namespace zerdan::widgets
