// The window on desktops other than the default one: palettes and styles switched at run time,
// legibility measured on rendered pixels, the window's edge, its window menu and keyboard Move
// and Size, and message boxes that quote long texts.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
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
#include <tuple>
#include <vector>

#include "app/main_window.h"
#include "tests/support/title_contrast.h"
#include "widgets/caption_button.h"
#include "widgets/contrast.h"
#include "widgets/gradient_caption.h"
#include "widgets/keyboard_window_adjuster.h"
#include "widgets/speed_button.h"
#include "widgets/window_menu.h"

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
  const QRect place = bar->TitleRect();
  const QFontMetrics metrics(bar->font());
  const int top = place.top() + (place.height() - metrics.height()) / 2;
  const int bottom = top + metrics.boundingRect(bar->Title()).height() + 2;
  const std::vector<double> glyphs = testing::GlyphContrasts(*bar, Grab(bar), top, bottom);
  return glyphs.empty() ? 21 : *std::min_element(glyphs.begin(), glyphs.end());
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
    // The panels keep their own gradients whatever the palette: black to white behind the
    // display, blue to black behind the keys.
    for (const auto& [name, top, bottom] :
         {std::tuple{"DovelGradPanel1", QColor(Qt::black), QColor(Qt::white)},
          std::tuple{"DovelGradPanel2", QColor(Qt::blue), QColor(Qt::black)}}) {
      const QImage panel = Grab(form->findChild<QWidget*>(QLatin1String(name)));
      EXPECT_EQ(QColor::fromRgb(panel.pixel(panel.width() - 3, 1)), top) << what << " " << name;
      EXPECT_EQ(QColor::fromRgb(panel.pixel(panel.width() - 3, panel.height() - 2)), bottom)
          << what << " " << name;
    }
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
  // Owned by the application, which deletes each style once another replaces it or it ends.
  const auto set_style = [](const char* name) {
    QStyle* style = QStyleFactory::create(QLatin1String(name));
    style->setParent(qApp);
    QApplication::setStyle(style);
  };
  set_style("Windows");
  ExpectLegible("other style");
  set_style("Fusion");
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

TEST_F(Desktop, HoverRingsTheKeyClearlyAndTheCaptionStillReads) {
  for (const QPalette& palette : {QApplication::style()->standardPalette(), DarkPalette()}) {
    QApplication::setPalette(palette);
    TSpeedButton* key = form->findChild<TSpeedButton*>(QStringLiteral("five"));
    QTest::mouseMove(display, QPoint(5, 5));
    QTest::qWait(20);
    const KeyReading normal = ReadKey(key);
    QTest::mouseMove(key, QPoint(16, 16));
    ASSERT_TRUE(QTest::qWaitFor([&] { return key->underMouse(); }));
    const QImage hovered = Grab(key);
    const KeyReading under_mouse = ReadKey(key);
    const int mid = hovered.height() / 2;
    // The ring stands out from the face at 3:1 on the key's left and right edges.
    const QColor face = under_mouse.face[under_mouse.face.size() / 2];
    EXPECT_GE(ContrastRatio(QColor::fromRgb(hovered.pixel(1, mid)), face), 3.0);
    EXPECT_GE(ContrastRatio(QColor::fromRgb(hovered.pixel(hovered.width() - 2, mid)), face), 3.0);
    EXPECT_TRUE(NearlyRed(under_mouse.caption));
    EXPECT_GE(under_mouse.strength, normal.strength * 0.9);
    double hover_least = 21;
    for (const QColor& f : under_mouse.face)
      hover_least = std::min(hover_least, ContrastRatio(kRed, f));
    EXPECT_GE(hover_least, TSpeedButton::kMinimumCaptionContrast);
    // The pressed look is the style's own, kept as it is; its figure is reported, not required.
    key->setDown(true);
    const KeyReading pressed = ReadKey(key);
    key->setDown(false);
    double pressed_least = 21;
    for (const QColor& f : pressed.face)
      pressed_least = std::min(pressed_least, ContrastRatio(kRed, f));
    std::printf("[ contrast ] %s palette: red digit under the mouse %.2f, pressed %.2f\n",
                palette.color(QPalette::Window).lightness() > 128 ? "light" : "dark", hover_least,
                pressed_least);
  }
}

// ---- the window's edge and the buttons on the title bar ----

TEST_F(Desktop, OnePixelEdgeStandsOutOnWhiteAndOnBlack) {
  for (const QPalette& palette : {QApplication::style()->standardPalette(), DarkPalette()}) {
    QApplication::setPalette(palette);
    const QImage image = Grab(form.get());
    for (const QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1),
                                QPoint(0, image.height() / 2), QPoint(image.width() / 2, 0)}) {
      const QColor edge = QColor::fromRgb(image.pixel(corner));
      EXPECT_EQ(edge, form->EdgeColor());
      EXPECT_GE(ContrastRatio(edge, Qt::white), 3.0);
      EXPECT_GE(ContrastRatio(edge, Qt::black), 3.0);
    }
  }
}

TEST_F(Desktop, CaptionButtonsSitOnTheBarWithHoverAndPressedLooks) {
  const QImage bar_image = Grab(bar);
  // Under the buttons the bar keeps the gradient's end colour: no flat block cuts it off.
  for (int x = bar->GradientRect().width(); x < bar->width(); ++x)
    ASSERT_EQ(QColor::fromRgb(bar_image.pixel(x, bar->height() - 1)), bar->EndColor(true)) << x;
  for (const char* name : {"MinimiseButton", "MaximiseButton", "CloseButton"}) {
    auto* button = bar->findChild<widgets::TCaptionButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr);
    QTest::mouseMove(display, QPoint(5, 5));
    QTest::qWait(20);
    // The button as it shows on the bar.
    const auto shown = [&] { return Grab(bar).copy(button->geometry()); };
    const QImage normal = shown();
    QTest::mouseMove(button, QPoint(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->underMouse(); }));
    const QImage hovered = shown();
    button->setDown(true);
    const QImage pressed = shown();
    button->setDown(false);
    EXPECT_NE(normal, hovered) << name;
    EXPECT_NE(hovered, pressed) << name;
    // Corners carry no glyph: the bar's colour at rest, the button's own under the mouse.
    EXPECT_EQ(QColor::fromRgb(normal.pixel(1, 1)), bar->EndColor(true)) << name;
    if (std::string(name) == "CloseButton") {
      const QColor red = QColor::fromRgb(hovered.pixel(1, 1));
      EXPECT_GT(red.red(), 200);
      EXPECT_LT(red.green(), 60);
    }
  }
}

// ---- the window menu ----

enum class Opening { RightClick, AltSpace };
enum class State { Normal, Maximised };

struct MenuCase {
  const char* name;
  Opening opening;
  State state;
  bool restore, move, size, minimise, maximise;
};

class WindowMenu : public Desktop, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(WindowMenu, OpensWithItsSixItemsEnabledAsTheWindowAllows) {
  const MenuCase& c = GetParam();
  if (c.state == State::Maximised) {
    form->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isMaximized(); }));
  }
  if (c.opening == Opening::RightClick) {
    // Through the window, as the platform delivers it, so Qt makes the context menu request.
    QTest::mouseClick(form->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      bar->mapTo(form.get(), QPoint(60, 10)));
  } else {
    QTest::keyClick(display, Qt::Key_Space, Qt::AltModifier);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->WindowMenu() && bar->WindowMenu()->isVisible(); }));
  QMenu* menu = bar->WindowMenu();
  EXPECT_EQ(QApplication::activePopupWidget(), menu);
  if (c.opening == Opening::RightClick) {
    EXPECT_LE((menu->pos() - bar->mapToGlobal(QPoint(60, 10))).manhattanLength(), 2);
  }
  struct Item {
    const char* name;
    const char* text;
    bool enabled;
  };
  const Item items[] = {{"RestoreAction", "&Восстановить", c.restore},
                        {"MoveAction", "&Переместить", c.move},
                        {"SizeAction", "Раз&мер", c.size},
                        {"MinimiseAction", "С&вернуть", c.minimise},
                        {"MaximiseAction", "Ра&звернуть", c.maximise},
                        {"CloseAction", "&Закрыть", true}};
  QStringList shown;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) shown << action->objectName();
  }
  EXPECT_EQ(shown, QStringList({"RestoreAction", "MoveAction", "SizeAction", "MinimiseAction",
                                "MaximiseAction", "CloseAction"}));
  for (const Item& item : items) {
    auto* action = menu->findChild<QAction*>(QLatin1String(item.name));
    ASSERT_NE(action, nullptr) << item.name;
    EXPECT_EQ(action->text(), QString::fromUtf8(item.text));
    EXPECT_EQ(action->isEnabled(), item.enabled) << item.name;
  }
  menu->close();
  form->showNormal();
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, WindowMenu,
    ::testing::Values(MenuCase{"RightClickOnANormalWindow", Opening::RightClick, State::Normal,
                               false, true, true, true, true},
                      MenuCase{"AltSpaceOnANormalWindow", Opening::AltSpace, State::Normal, false,
                               true, true, true, true},
                      MenuCase{"RightClickOnAMaximisedWindow", Opening::RightClick,
                               State::Maximised, true, false, false, true, false},
                      MenuCase{"AltSpaceOnAMaximisedWindow", Opening::AltSpace, State::Maximised,
                               true, false, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Desktop, WindowMenuItemsDoWhatTheySay) {
  const auto choose = [&](const char* name) {
    bar->ShowWindowMenu();
    auto* action = bar->WindowMenu()->findChild<QAction*>(QLatin1String(name));
    action->trigger();
    bar->WindowMenu()->close();
    QApplication::processEvents();
  };
  choose("MaximiseAction");
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->isMaximized(); }));
  choose("RestoreAction");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isMaximized(); }));
  QTimer::singleShot(0, [&] { choose("CloseAction"); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QApplication::exec(), 0);
}

// Move and Size from the keyboard: arrow keys step by ten pixels, Ctrl by one; Enter keeps,
// Escape puts the window back. The first arrow of Size picks the edge that moves.
struct AdjustCase {
  const char* name;
  const char* action;
  std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
  int final_key;
  QRect change;  // left, top, width and height added
};

class KeyboardMoveAndSize : public Desktop, public ::testing::WithParamInterface<AdjustCase> {};

TEST_P(KeyboardMoveAndSize, ArrowKeysAdjustTheWindowUntilEnterOrEscape) {
  const AdjustCase& c = GetParam();
  form->setGeometry(200, 150, form->width(), form->height());
  QApplication::processEvents();
  const QRect before = form->geometry();
  bar->ShowWindowMenu();
  bar->WindowMenu()->findChild<QAction*>(QLatin1String(c.action))->trigger();
  bar->WindowMenu()->close();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return bar->KeyboardAdjuster()->mode() != widgets::TKeyboardWindowAdjuster::Mode::None;
  }));
  const QString typed_before = display->text();
  for (const auto& [key, modifiers] : c.keys) QTest::keyClick(display, Qt::Key(key), modifiers);
  QTest::keyClick(display, Qt::Key(c.final_key));
  EXPECT_EQ(bar->KeyboardAdjuster()->mode(), widgets::TKeyboardWindowAdjuster::Mode::None);
  const QRect after = form->geometry();
  EXPECT_EQ(QRect(after.left() - before.left(), after.top() - before.top(),
                  after.width() - before.width(), after.height() - before.height()),
            c.change);
  // The keys went to the adjustment, not into the display.
  EXPECT_EQ(display->text(), typed_before);
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, KeyboardMoveAndSize,
    ::testing::Values(AdjustCase{"MoveRightAndDownThenEnter",
                                 "MoveAction",
                                 {{Qt::Key_Right, {}}, {Qt::Key_Right, {}}, {Qt::Key_Down, {}}},
                                 Qt::Key_Return,
                                 QRect(20, 10, 0, 0)},
                      AdjustCase{
                          "MoveByOnePixelWithCtrl",
                          "MoveAction",
                          {{Qt::Key_Left, Qt::ControlModifier}, {Qt::Key_Up, Qt::ControlModifier}},
                          Qt::Key_Enter,
                          QRect(-1, -1, 0, 0)},
                      AdjustCase{"MoveThenEscapePutsItBack",
                                 "MoveAction",
                                 {{Qt::Key_Left, {}}, {Qt::Key_Up, {}}},
                                 Qt::Key_Escape,
                                 QRect(0, 0, 0, 0)},
                      AdjustCase{"SizeRightAndBottomEdges",
                                 "SizeAction",
                                 {{Qt::Key_Right, {}}, {Qt::Key_Right, {}}, {Qt::Key_Down, {}}},
                                 Qt::Key_Return,
                                 QRect(0, 0, 20, 10)},
                      AdjustCase{"SizeLeftEdgeOutThenBackIn",
                                 "SizeAction",
                                 {{Qt::Key_Left, {}}, {Qt::Key_Left, {}}, {Qt::Key_Right, {}}},
                                 Qt::Key_Return,
                                 QRect(-10, 0, 10, 0)},
                      AdjustCase{"SizeThenEscapePutsItBack",
                                 "SizeAction",
                                 {{Qt::Key_Right, {}}, {Qt::Key_Down, {}}},
                                 Qt::Key_Escape,
                                 QRect(0, 0, 0, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- message boxes that quote long texts ----

struct SeenBox {
  QString text;
  QRect frame;
  QRect area;
};

// Reads and closes every message box that opens while it runs.
class BoxWatch {
 public:
  BoxWatch() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      // Let the box settle into its final size and place first.
      if (++polls_ < 4) return;
      polls_ = 0;
      seen.push_back(
          SeenBox{box->text(), box->frameGeometry(), box->screen()->availableGeometry()});
      box->button(QMessageBox::Ok)->click();
    });
    timer_.start();
  }
  std::vector<SeenBox> seen;

 private:
  QTimer timer_;
  int polls_ = 0;
};

struct QuoteCase {
  const char* name;
  QString display;
  bool whole;
};

class QuotedDisplay : public Desktop, public ::testing::WithParamInterface<QuoteCase> {};

TEST_P(QuotedDisplay, StandardErrorBoxQuotesShortTextsWholeAndLongOnesShortenedAndFits) {
  const QuoteCase& c = GetParam();
  display->setText(c.display);
  BoxWatch watch;
  QTest::mouseClick(form->findChild<TSpeedButton*>(QStringLiteral("negate")), Qt::LeftButton);
  ASSERT_EQ(watch.seen.size(), 1u);
  const SeenBox& box = watch.seen.front();
  const QString suffix = QStringLiteral("' is not a valid floating point value.");
  if (c.whole) {
    EXPECT_EQ(box.text, QLatin1Char('\'') + c.display + suffix);
  } else {
    const qsizetype cut = box.text.indexOf(QChar(0x2026));
    ASSERT_GT(cut, 0);
    EXPECT_LE(box.text.size(), kMessageLineLimit);
    EXPECT_TRUE((QLatin1Char('\'') + c.display).startsWith(box.text.left(cut)));
    EXPECT_TRUE((c.display + suffix).endsWith(box.text.mid(cut + 1)));
    EXPECT_TRUE(box.text.endsWith(suffix));
  }
  EXPECT_TRUE(box.area.contains(box.frame))
      << box.frame.width() << "x" << box.frame.height() << " in " << box.area.width() << "x"
      << box.area.height();
  // Nothing was lost: the display still holds the whole text.
  EXPECT_EQ(display->text(), c.display);
}

QString Repeated(const char* piece, int times) { return QString::fromUtf8(piece).repeated(times); }

INSTANTIATE_TEST_SUITE_P(
    Desktop, QuotedDisplay,
    ::testing::Values(QuoteCase{"ShortText", QStringLiteral("abc"), true},
                      QuoteCase{"WordsJustUnderTheLimit", Repeated("12 ", 36) + QStringLiteral("x"),
                                true},
                      // Within the line limit, yet too wide for the screen: shortened further.
                      QuoteCase{"WideWordShrinksToFitTheScreen", Repeated("W", 121), false},
                      QuoteCase{"TwentyThousandCharacters",
                                Repeated("1234567890", 2000) + QStringLiteral("x"), false},
                      QuoteCase{"LongCyrillicAndEmoji",
                                Repeated("абв\U0001F600", 3000) + QStringLiteral("x"), false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- where boxes open ----

struct PlacementCase {
  const char* name;
  QPoint window_at;
};

class BoxPlacement : public Desktop, public ::testing::WithParamInterface<PlacementCase> {};

// Without a window manager's frame (off screen there is none) the box's centre is the window's,
// unless that would put part of it off the screen's free area.
TEST_P(BoxPlacement, AboutBoxOpensCentredOverTheWindowInsideTheScreen) {
  form->move(GetParam().window_at);
  QApplication::processEvents();
  BoxWatch watch;
  QTest::mouseClick(form->findChild<TSpeedButton*>(QStringLiteral("SpeedButton25")),
                    Qt::LeftButton);
  ASSERT_EQ(watch.seen.size(), 1u);
  const SeenBox& box = watch.seen.front();
  EXPECT_TRUE(box.area.contains(box.frame));
  QRect centred(QPoint(), box.frame.size());
  centred.moveCenter(form->frameGeometry().center());
  if (box.area.contains(centred)) {
    EXPECT_LE((box.frame.center() - form->frameGeometry().center()).manhattanLength(), 1)
        << "box at " << box.frame.x() << "," << box.frame.y();
  }
  // The keyboard is back in the display.
  EXPECT_TRUE(QTest::qWaitFor([&] { return display->hasFocus(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, BoxPlacement,
    ::testing::Values(PlacementCase{"WindowInTheMiddle", QPoint(150, 100)},
                      PlacementCase{"WindowHalfOffTheTopLeft", QPoint(-300, -250)},
                      PlacementCase{"WindowAtTheBottomRight", QPoint(700, 500)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowMenuOfABox, OffersNeitherMinimiseNorMaximise) {
  QDialog box;
  box.setFixedSize(200, 100);
  widgets::TWindowMenu menu(nullptr);
  menu.UpdateFor(&box);
  for (const char* name : {"MinimiseAction", "MaximiseAction", "SizeAction", "RestoreAction"})
    EXPECT_FALSE(menu.findChild<QAction*>(QLatin1String(name))->isEnabled()) << name;
  EXPECT_TRUE(menu.findChild<QAction*>(QStringLiteral("CloseAction"))->isEnabled());
  EXPECT_TRUE(menu.findChild<QAction*>(QStringLiteral("MoveAction"))->isEnabled());
}

TEST(ShortenLongLines, KeepsHeadAndTailAndWholeCharacters) {
  EXPECT_EQ(ShortenLongLines(QStringLiteral("abcdef"), 6), QStringLiteral("abcdef"));
  EXPECT_EQ(ShortenLongLines(QStringLiteral("abcdefg"), 6), QStringLiteral("abc\u2026fg"));
  EXPECT_EQ(ShortenLongLines(QStringLiteral("abcdefg\nxy"), 6), QStringLiteral("abc\u2026fg\nxy"));
  // A character of two UTF-16 units is never cut in half.
  const QString smiles = Repeated("\U0001F600", 10);
  const QString shortened = ShortenLongLines(smiles, 7);
  EXPECT_FALSE(shortened.at(0).isLowSurrogate());
  for (qsizetype i = 0; i < shortened.size(); ++i) {
    if (shortened.at(i).isHighSurrogate()) {
      ASSERT_LT(i + 1, shortened.size());
      EXPECT_TRUE(shortened.at(i + 1).isLowSurrogate());
    }
    if (shortened.at(i).isLowSurrogate()) {
      EXPECT_GT(i, 0);
      EXPECT_TRUE(shortened.at(i - 1).isHighSurrogate());
    }
  }
}

}  // namespace
}  // namespace zerdan::app
