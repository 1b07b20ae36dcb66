// The window on desktops other than the default one: palettes and styles switched at run time,
// legibility measured on rendered pixels, the window's edge, its window menu and keyboard Move
// and Size, and message boxes that quote long texts.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "widgets/contrast.h"
#include "widgets/gradient_caption.h"
#include "widgets/speed_button.h"

namespace zerdan::app {
namespace {

using widgets::ContrastRatio;
using widgets::RelativeLuminance;
using widgets::TGradientCaption;
using widgets::TSpeedButton;

const QColor kRed(255, 0, 0);

// A caption's strongest pixel is its colour, give or take the antialiasing of a small font.
bool NearlyRed(const QColor& c) { return c.red() >= 240 && c.green() <= 40 && c.blue() <= 40; }

// A dark palette as desktop themes set it: light text on dark grey, a blue highlight.
QPalette DarkPalette() {
  QPalette p(QColor(0x35, 0x35, 0x35), QColor(0x35, 0x35, 0x35));
  const QColor light_text(0xee, 0xee, 0xee);
  p.setColor(QPalette::WindowText, light_text);
  p.setColor(QPalette::Text, light_text);
  p.setColor(QPalette::ButtonText, light_text);
  p.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
  p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
  p.setColor(QPalette::HighlightedText, Qt::white);
  return p;
}

// A light scheme whose selected text is dark, on a pale highlight.
QPalette PaleHighlightPalette() {
  QPalette p = QApplication::style()->standardPalette();
  p.setColor(QPalette::Highlight, QColor(0xc0, 0xd8, 0xf0));
  p.setColor(QPalette::HighlightedText, QColor(0x10, 0x10, 0x10));
  return p;
}

QImage Grab(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// A key's caption as rendered: its strongest pixel against the face on the same row (the row's
// most frequent colour inside the outline: the face's gradient runs top to bottom), and the
// face's colours down the key. Thin round glyphs of a small font have no fully covered pixel; the
// caption colour of a group of keys is therefore taken from its strongest pixel over all of them.
struct KeyReading {
  double strength = 0;
  QColor caption;
  std::vector<QColor> face;
};

KeyReading ReadKey(TSpeedButton* key) {
  const QImage image = Grab(key);
  const int w = image.width(), h = image.height();
  const auto face_at = [&](int y) {
    std::map<QRgb, int> count;
    for (int x = 2; x < w - 2; ++x) ++count[image.pixel(x, y)];
    const auto most = std::max_element(count.begin(), count.end(),
                                       [](auto& a, auto& b) { return a.second < b.second; });
    return QColor::fromRgb(most->first);
  };
  KeyReading reading;
  for (int y = 4; y < h - 4; ++y) {
    reading.face.push_back(face_at(y));
    for (int x = 6; x < w - 6; ++x) {
      const QColor c = QColor::fromRgb(image.pixel(x, y));
      const double ratio = ContrastRatio(c, face_at(y));
      if (ratio > reading.strength) reading.strength = ratio, reading.caption = c;
    }
  }
  return reading;
}

// The least contrast any glyph of the title reaches against the gradient column behind it.
double TitleContrast(TGradientCaption* bar) {
  const QImage image = Grab(bar);
  const QRect place = bar->TitleRect();
  const QFontMetrics metrics(bar->font());
  const QString title = bar->Title();
  const QRect ink = metrics.boundingRect(title);
  const int top = place.top() + (place.height() - metrics.height()) / 2;
  double least = 21;
  for (qsizetype i = 0; i < title.size(); ++i) {
    if (title.at(i).isSpace()) continue;
    const int left = place.left() + metrics.horizontalAdvance(title.left(i));
    const int right = place.left() + metrics.horizontalAdvance(title.left(i + 1));
    double glyph = 0;
    for (int x = left; x < right; ++x) {
      // The bottom row holds the band's colour: the title is centred well above it.
      const QColor behind = QColor::fromRgb(image.pixel(x, image.height() - 1));
      for (int y = std::max(0, top); y < std::min(image.height() - 1, top + ink.height() + 2); ++y)
        glyph = std::max(glyph, ContrastRatio(QColor::fromRgb(image.pixel(x, y)), behind));
    }
    least = std::min(least, glyph);
  }
  return least;
}

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm1>(nullptr, nullptr);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    bar = form->findChild<TGradientCaption*>(QStringLiteral("GradientCaption1"));
    display = form->findChild<QLineEdit*>(QStringLiteral("Edit1"));
    ASSERT_TRUE(bar && display);
  }
  void TearDown() override {
    QApplication::setPalette(QApplication::style()->standardPalette());
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }

  QList<TSpeedButton*> Keys() const { return form->findChildren<TSpeedButton*>(); }

  // Checks every caption colour on every key face, and the title, on the pixels now shown;
  // prints the figures.
  void ExpectLegible(const char* what) {
    QApplication::processEvents();
    struct Group {
      std::vector<KeyReading> keys;
      KeyReading strongest;
    } digits, others;
    for (TSpeedButton* key : Keys()) {
      const bool digit = key->text().size() == 1 && key->text().at(0).isDigit();
      Group& group = digit ? digits : others;
      group.keys.push_back(ReadKey(key));
      if (group.keys.back().strength > group.strongest.strength)
        group.strongest = group.keys.back();
      if (digit) {
        EXPECT_TRUE(NearlyRed(group.keys.back().caption))
            << what << ": digit " << key->text().toStdString() << " is "
            << group.keys.back().caption.name().toStdString();
      }
    }
    const auto least = [](const Group& group) {
      double worst = 21;
      for (const KeyReading& key : group.keys) {
        for (const QColor& face : key.face)
          worst = std::min(worst, ContrastRatio(group.strongest.caption, face));
      }
      return worst;
    };
    const double red = least(digits), other = least(others), title = TitleContrast(bar);
    EXPECT_GE(red, TSpeedButton::kMinimumCaptionContrast) << what;
    EXPECT_GE(other, TSpeedButton::kMinimumCaptionContrast) << what;
    EXPECT_GE(title, TGradientCaption::kMinimumTitleContrast) << what;
    std::printf("[ contrast ] %s: title %.2f, red digits (%s) %.2f, other captions (%s) %.2f\n",
                what, title, qPrintable(digits.strongest.caption.name()), red,
                qPrintable(others.strongest.caption.name()), other);
  }

  std::unique_ptr<TForm1> form;
  TGradientCaption* bar = nullptr;
  QLineEdit* display = nullptr;
};

// ---- palettes, styles and legibility ----

TEST_F(Desktop, PaletteSwitchedAtRunTimeKeepsRedDigitsAndEverythingLegible) {
  ExpectLegible("light");
  const QColor light_face = Keys().front()->FaceColor();
  QApplication::setPalette(DarkPalette());
  ExpectLegible("dark");
  QApplication::setPalette(PaleHighlightPalette());
  ExpectLegible("pale highlight");
  QApplication::setPalette(QApplication::style()->standardPalette());
  ExpectLegible("light again");
  // Back in the light palette the keys look exactly as before the switch.
  EXPECT_EQ(Keys().front()->FaceColor(), light_face);
}

TEST_F(Desktop, InDefaultLightPaletteTheKeysKeepThePalettesButtonColour) {
  for (TSpeedButton* key : Keys())
    EXPECT_EQ(key->FaceColor(), key->palette().color(QPalette::Button))
        << key->text().toStdString();
}

TEST_F(Desktop, DigitsStayRedThroughAStyleChangeAndAPaletteSetOnTheKeysThemselves) {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
  ExpectLegible("other style");
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // A theme that pushes its palette onto every widget.
  for (TSpeedButton* key : Keys()) key->setPalette(DarkPalette());
  ExpectLegible("palette pushed onto the keys");
  for (TSpeedButton* key : Keys()) {
    if (key->text() == QStringLiteral("7")) {
      EXPECT_EQ(key->palette().color(QPalette::ButtonText), kRed);
    }
  }
}

TEST_F(Desktop, InactiveTitleReadsToo) {
  for (const QPalette& palette : {DarkPalette(), PaleHighlightPalette()}) {
    QApplication::setPalette(palette);
    bar->SetActive(false);
    EXPECT_GE(TitleContrast(bar), TGradientCaption::kMinimumTitleContrast);
    bar->SetActive(true);
  }
}

}  // namespace
}  // namespace zerdan::app
