/*
 * Drives the calculator's main window the way a user would and checks what it shows, where its
 * widgets sit and which message boxes it opens. Each fixture test builds a TForm1 from a
 * two-formula fake and a spreadsheet fake whose queued answers the test pushes through a shared
 * record. Key scripts are played through Press, which finds each key by table caption and then
 * objectName, so relabelled keys can still be pressed. A DialogWatchdog must be created before the
 * action that opens dialogs; it records each message box and closes it so the test can go on.
 * Tests that check numbers on the display open a SeparatorScope first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/locale_separator.h"
#include "app/main_window.h"
#include "engine/decimal_separator.h"
#include "engine/errors.h"
#include "tests/support/key_script.h"
#include "tests/support/separator_scope.h"
#include "widgets/dovel_grad_panel.h"
#include "widgets/gradient_caption.h"
#include "widgets/speed_button.h"

namespace zerdan::app {
namespace {

using zerdan::testing::KeyStep;
using zerdan::testing::ReadKeyScript;
using zerdan::testing::SeparatorScope;

using widgets::TDovelGradPanel;
using widgets::TSpeedButton;

// ---- fakes ----

// Answers the spreadsheet key with what a test queued; remembers who owned each press.
class FakeSpreadsheet final : public bridge::SpreadsheetKey {
 public:
  // Held by both the test and the fake, so a test can queue answers and read owners after the form
  // has taken ownership of the fake.
  struct Shared {
    // Functions rather than values, so a queued answer can also throw when the window presses the
    // key.
    std::deque<std::function<std::optional<Number>()>> answers;
    std::vector<QWidget*> owners;
  };
  explicit FakeSpreadsheet(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  // The owner is recorded before the queue is checked, so every press is counted, answered or not.
  // With nothing queued the press yields no number, as if the spreadsheet gave no answer.
  std::optional<Number> Press(QWidget* owner) override {
    shared_->owners.push_back(owner);
    if (shared_->answers.empty()) return std::nullopt;
    auto answer = std::move(shared_->answers.front());
    shared_->answers.pop_front();
    return answer();
  }

 private:
  std::shared_ptr<Shared> shared_;
};

// Knows two formulas; every other one fails.
Number FakeFormula(std::string_view formula) {
  // Only these two exact strings succeed: "2+2" gives 4 and "1/4" gives 0.25, which the scripts
  // expect as "0,25". Anything else, such as "2+", throws, and the window is expected to show its
  // formula error box.
  if (formula == "2+2") return 4;
  if (formula == "1/4") return 0.25L;
  throw std::runtime_error("bad formula");
}

// ---- the watchdog for modal dialogs ----

struct SeenBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon;
  // Counted, not named; the keystroke test expects exactly one button on every box.
  int buttons;
  // Compared with the form, so a box opened without the window as its parent fails the check.
  QWidget* parent;
  bool modal;
};

// Reads and closes every modal dialog that opens while it runs.
class DialogWatchdog {
 public:
  // A 5 ms timer keeps firing inside the nested event loop that a modal dialog runs, so Poll gets
  // to see the dialog while the test's click is still blocked in it. The timer stops when the
  // watchdog is destroyed, so each watchdog only sees dialogs opened during its own lifetime.
  DialogWatchdog() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  const std::vector<SeenBox>& seen() const { return seen_; }
  int others() const { return others_; }

 private:
  void Poll() {
    // A dialog that is active but not yet shown is skipped and caught on a later tick.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen_.push_back(SeenBox{box->windowTitle(), box->text(), box->icon(),
                              static_cast<int>(box->buttons().size()), box->parentWidget(),
                              box->isModal()});
      // Clicking OK goes through the box's normal accept path; a box without an OK button is
      // rejected instead, and either way the blocked call returns.
      box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)->click()
                                              : box->reject();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      // Any other dialog or modal widget is closed but not recorded; the keystroke test expects
      // this count to stay at zero.
      ++others_;
      dialog->reject();
    } else {
      ++others_;
      modal->close();
    }
  }

  QTimer timer_;
  std::vector<SeenBox> seen_;
  int others_ = 0;
};

// ---- fixture ----

class Window : public ::testing::Test {
 protected:
  // The fake spreadsheet gets a pointer to the fixture's shared record, so answers pushed later in
  // the test reach it. The wait for activation makes focus and hover checks reliable; a failed
  // ASSERT here stops the test before its body runs.
  void SetUp() override {
    form = std::make_unique<TForm1>(FakeFormula, std::make_unique<FakeSpreadsheet>(spreadsheet));
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    display = form->findChild<QLineEdit*>(QStringLiteral("Edit1"));
    ASSERT_NE(display, nullptr);
  }

  // Looks a key up by its current caption, so it stops finding a key once a test relabels it. A
  // missing key adds a failure and returns nullptr.
  TSpeedButton* Key(const QString& caption) {
    for (auto* key : form->findChildren<TSpeedButton*>()) {
      if (key->text() == caption) return key;
    }
    ADD_FAILURE() << "no key " << caption.toStdString();
    return nullptr;
  }

  // Plays a keystroke script (tests/support/key_script.h) on the window.
  void Press(std::string_view script);

  // Reads the display as UTF-8, so the expected strings in the scripts can be compared directly.
  std::string Shown() const { return display->text().toStdString(); }

  // Created before SetUp, so SetUp can hand it to the fake as soon as the form is built.
  std::shared_ptr<FakeSpreadsheet::Shared> spreadsheet =
      std::make_shared<FakeSpreadsheet::Shared>();
  std::unique_ptr<TForm1> form;
  QLineEdit* display = nullptr;
};

// ---- the key table ----

struct KeyCase {
  // The objectName, which Press and the layout test use to find the widget.
  const char* name;
  int left, top, width, height;
  const char* caption;
  // The operation number: 0 for digits and control keys, 1 to 36 for operation keys. The
  // relabelling test relies on "-" carrying tag 2.
  int tag;
};

// The row order is the order the window creates its keys, which the layout test checks against
// findChildren. That is why SpeedButton77 ("tgh", tag 35) comes before SpeedButton78. The period
// key's caption is "," because the window is laid out for a comma separator.
const KeyCase kKeyTable[] = {
    {"one", 8, 8, 33, 33, "1", 0},
    {"two", 48, 8, 33, 33, "2", 0},
    {"three", 88, 8, 33, 33, "3", 0},
    {"four", 8, 48, 33, 33, "4", 0},
    {"five", 48, 48, 33, 33, "5", 0},
    {"six", 88, 48, 33, 33, "6", 0},
    {"seven", 8, 88, 33, 33, "7", 0},
    {"eight", 48, 88, 33, 33, "8", 0},
    {"nine", 88, 88, 33, 33, "9", 0},
    {"ten", 8, 128, 33, 33, "0", 0},
    {"negate", 48, 128, 33, 33, "+/-", 0},
    {"period", 88, 128, 33, 33, ",", 0},
    {"SpeedButton13", 136, 8, 33, 33, "+", 1},
    {"SpeedButton14", 176, 8, 33, 33, "-", 2},
    {"SpeedButton15", 216, 8, 33, 33, "*", 3},
    {"SpeedButton16", 256, 8, 33, 33, "/", 4},
    {"SpeedButton17", 296, 8, 33, 33, "sqr", 5},
    {"SpeedButton18", 336, 8, 33, 33, "sqrt", 6},
    {"SpeedButton19", 8, 168, 33, 33, "C", 0},
    {"SpeedButton20", 48, 168, 33, 33, "M", 0},
    {"SpeedButton21", 88, 168, 33, 33, "M+", 0},
    {"SpeedButton22", 48, 208, 73, 33, "Excel", 0},
    {"SpeedButton23", 88, 248, 241, 33, "=", 0},
    {"SpeedButton24", 336, 248, 33, 33, "Exit", 0},
    {"SpeedButton25", 8, 248, 73, 33, "About", 0},
    {"SpeedButton26", 136, 48, 33, 33, "fact", 7},
    {"SpeedButton27", 176, 48, 33, 33, "X3", 8},
    {"SpeedButton28", 216, 48, 33, 33, "Xn", 9},
    {"SpeedButton29", 256, 48, 33, 33, "lg2", 10},
    {"SpeedButton30", 296, 48, 33, 33, "ln", 11},
    {"SpeedButton31", 336, 48, 33, 33, "lg10", 12},
    {"SpeedButton32", 136, 88, 33, 33, "exp", 13},
    {"SpeedButton33", 176, 88, 33, 33, "%", 14},
    {"SpeedButton34", 216, 88, 33, 33, "div", 15},
    {"SpeedButton35", 256, 88, 33, 33, "mod", 16},
    {"SpeedButton36", 296, 88, 33, 33, "Pi", 17},
    {"SpeedButton37", 336, 88, 33, 33, "R", 18},
    {"SpeedButton38", 136, 128, 33, 33, "sum", 19},
    {"SpeedButton39", 176, 128, 33, 33, "1/x", 20},
    {"SpeedButton40", 216, 128, 33, 33, "hyp", 21},
    {"SpeedButton41", 256, 128, 33, 33, "cv", 22},
    {"SpeedButton42", 296, 128, 33, 33, "sec", 23},
    {"SpeedButton43", 336, 128, 33, 33, "csc", 24},
    {"SpeedButton44", 136, 168, 33, 33, "sin", 25},
    {"SpeedButton45", 176, 168, 33, 33, "cos", 26},
    {"SpeedButton46", 216, 168, 33, 33, "tg", 27},
    {"SpeedButton47", 256, 168, 33, 33, "ctg", 28},
    {"SpeedButton48", 296, 168, 33, 33, "asin", 29},
    {"SpeedButton49", 336, 168, 33, 33, "acos", 30},
    {"SpeedButton50", 136, 208, 33, 33, "atg", 31},
    {"SpeedButton51", 176, 208, 33, 33, "actg", 32},
    {"SpeedButton77", 296, 208, 33, 33, "tgh", 35},
    {"SpeedButton78", 216, 208, 33, 33, "sinh", 33},
    {"SpeedButton79", 256, 208, 33, 33, "cosh", 34},
    {"SpeedButton80", 336, 208, 33, 33, "ctgh", 36},
    {"SpeedButton81", 8, 208, 33, 33, "pars", 0},
};

// A key token names the key whose caption the table gives, so a test may relabel a key and still
// press it; the key is found by its objectName. Typed text goes in at the caret, as a user's does.
void Window::Press(std::string_view script) {
  // Steps run in script order, and each one finishes before the next starts. A dialog opened by a
  // click has already been closed by the watchdog when the click returns.
  for (const KeyStep& step : ReadKeyScript(script)) {
    if (step.kind == KeyStep::Kind::Typed) {
      // Typed text goes in at the caret. The digit-key test shows this: typing "3" after Home
      // turns "12" into "312", while a digit key appends.
      QTest::keyClicks(display, QString::fromStdString(step.text));
      continue;
    }
    // The token is matched against the table's caption, not the widget's current text. So in the
    // relabelling test "+" still clicks SpeedButton13 after its label becomes "?".
    const auto row = std::find_if(std::begin(kKeyTable), std::end(kKeyTable),
                                  [&](const KeyCase& k) { return k.caption == step.text; });
    if (row == std::end(kKeyTable)) {
      ADD_FAILURE() << "no key " << step.text;
      continue;
    }
    // An unknown token only adds a failure and the script goes on. A table row with no matching
    // widget stops Press with ASSERT, because nothing could be clicked.
    auto* key = form->findChild<TSpeedButton*>(QLatin1String(row->name));
    ASSERT_NE(key, nullptr) << row->name;
    QTest::mouseClick(key, Qt::LeftButton);
  }
}

// For all 56 rows, checks parent, geometry, caption, tag and accessibility, and that findChildren
// returns the keys in table order.
TEST_F(Window, EveryKeySitsWhereTheTableSaysWithItsCaptionAndTag) {
  auto* keypad = form->findChild<TDovelGradPanel*>(QStringLiteral("DovelGradPanel2"));
  ASSERT_NE(keypad, nullptr);
  const auto keys = form->findChildren<TSpeedButton*>();
  ASSERT_EQ(keys.size(), std::size(kKeyTable));
  for (std::size_t i = 0; i < std::size(kKeyTable); ++i) {
    const KeyCase& row = kKeyTable[i];
    SCOPED_TRACE(row.name);
    auto* key = form->findChild<TSpeedButton*>(QLatin1String(row.name));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(keys[static_cast<qsizetype>(i)], key) << "creation order";
    EXPECT_EQ(key->parentWidget(), keypad);
    EXPECT_EQ(key->geometry(), QRect(row.left, row.top, row.width, row.height));
    EXPECT_EQ(key->text().toStdString(), row.caption);
    // Both the accessor and the dynamic "Tag" property must agree with the table.
    EXPECT_EQ(key->Tag(), row.tag);
    EXPECT_EQ(key->property("Tag").toInt(), row.tag);
    // NoFocus keeps a click from taking focus from the display; the focus test below depends on
    // it.
    EXPECT_EQ(key->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(key->accessibleName().isEmpty());
    EXPECT_FALSE(key->accessibleDescription().isEmpty());
  }
}

// Captions like "sqrt" or "+/-" read poorly when spoken, so each key's accessible name must equal
// the given word exactly. One digit is included to cover the digit keys.
TEST_F(Window, ScreenReadersHearWordsNotCaptions) {
  const std::pair<const char*, const char*> spoken[] = {{"sqrt", "квадратный корень"},
                                                        {"sqr", "квадрат"},
                                                        {"+/-", "смена знака"},
                                                        {"1/x", "обратное число"},
                                                        {"lg10", "десятичный логарифм"},
                                                        {"M+", "вызвать из памяти"},
                                                        {"tgh", "гиперболический тангенс"},
                                                        {"1", "один"}};
  for (const auto& [caption, name] : spoken) {
    EXPECT_EQ(Key(QLatin1String(caption))->accessibleName().toStdString(), name) << caption;
  }
  EXPECT_EQ(display->accessibleName(), QStringLiteral("экран"));
  EXPECT_FALSE(display->accessibleDescription().isEmpty());
}

TEST_F(Window, PanelsAndDisplayFillTheClientAreaBelowTheTitleBar) {
  auto* client = form->findChild<QWidget*>(QStringLiteral("ClientArea"));
  auto* bar = form->findChild<widgets::TGradientCaption*>(QStringLiteral("GradientCaption1"));
  auto* top = form->findChild<TDovelGradPanel*>(QStringLiteral("DovelGradPanel1"));
  auto* keypad = form->findChild<TDovelGradPanel*>(QStringLiteral("DovelGradPanel2"));
  ASSERT_TRUE(client && bar && top && keypad);
  // The 331 pixel height is the 41 pixel top panel plus the 290 pixel keypad, as the two panel
  // checks below show.
  EXPECT_EQ(client->size(), QSize(376, 331));
  // Inside the window's one-pixel edge.
  EXPECT_EQ(bar->geometry(), QRect(1, 1, 376, bar->height()));
  // The client area starts right under the title bar, offset by the same one-pixel edge.
  EXPECT_EQ(client->pos(), QPoint(1, 1 + bar->height()));
  EXPECT_EQ(top->geometry(), QRect(0, 0, 376, 41));
  EXPECT_EQ(keypad->geometry(), QRect(0, 41, 376, 290));
  EXPECT_EQ(display->parentWidget(), top);
  EXPECT_EQ(display->geometry(), QRect(8, 8, 361, 28));
  EXPECT_EQ(top->ColorBegin(), widgets::clBlack);
  EXPECT_EQ(top->ColorEnd(), widgets::clWhite);
  EXPECT_EQ(keypad->ColorBegin(), widgets::clBlue);
  EXPECT_EQ(keypad->ColorEnd(), widgets::clDefault);
  EXPECT_TRUE(top->UseGradient() && keypad->UseGradient());
  EXPECT_EQ(top->GradDirect(), TDovelGradPanel::gdVert);
  EXPECT_EQ(keypad->GradDirect(), TDovelGradPanel::gdVert);
  EXPECT_TRUE(display->text().isEmpty());
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Zerdan 3.0"));
  EXPECT_EQ(bar->Title(), QStringLiteral("Zerdan 3.0"));
  // The window has no system frame; the title bar tests below cover closing, maximising and
  // activation through the window's own caption widget.
  EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(form->windowIcon().isNull());
  EXPECT_FALSE(form->windowIcon().pixmap(16).isNull());
}

TEST_F(Window, KeysStayPutAndPanelsStretchWhenResized) {
  // A window 502 wide leaves 500 for the panels once the one-pixel edge on each side is taken off.
  // The keys and the display keep their original geometry.
  form->resize(502, 450);
  auto* client = form->findChild<QWidget*>(QStringLiteral("ClientArea"));
  auto* top = form->findChild<TDovelGradPanel*>(QStringLiteral("DovelGradPanel1"));
  auto* keypad = form->findChild<TDovelGradPanel*>(QStringLiteral("DovelGradPanel2"));
  EXPECT_EQ(top->geometry(), QRect(0, 0, 500, 41));
  // The keypad takes all height left below the 41 pixel top panel.
  EXPECT_EQ(keypad->geometry(), QRect(0, 41, 500, client->height() - 41));
  EXPECT_EQ(Key(QStringLiteral("="))->geometry(), QRect(88, 248, 241, 33));
  EXPECT_EQ(display->geometry(), QRect(8, 8, 361, 28));
}

TEST_F(Window, FontsAreSansSerifAtTheirPixelHeightsAndDigitsRed) {
  EXPECT_EQ(display->font().pixelSize(), 16);
  const QFont equals = Key(QStringLiteral("="))->font();
  EXPECT_EQ(equals.pixelSize(), 32);
  EXPECT_TRUE(equals.bold());
  // Digit keys use red text; the second loop checks that operation, control and formula keys do
  // not.
  for (const char* caption : {"0", "1", "5", "9"}) {
    const TSpeedButton* key = Key(QLatin1String(caption));
    EXPECT_EQ(key->font().pixelSize(), 11) << caption;
    EXPECT_EQ(key->palette().color(QPalette::ButtonText), QColor(255, 0, 0)) << caption;
  }
  for (const char* caption : {"+", "sqrt", "About", "Exit", "pars"}) {
    const TSpeedButton* key = Key(QLatin1String(caption));
    EXPECT_EQ(key->font().pixelSize(), 11) << caption;
    EXPECT_FALSE(key->font().bold()) << caption;
    EXPECT_NE(key->palette().color(QPalette::ButtonText), QColor(255, 0, 0)) << caption;
  }
}

TEST_F(Window, KeysLookDifferentUnderTheMouseAndWhenPressed) {
  TSpeedButton* key = Key(QStringLiteral("sqrt"));
  // Moving to the display first makes the key start out not hovered; the short wait lets the leave
  // event arrive before the first grab.
  QTest::mouseMove(display, QPoint(5, 5));
  QTest::qWait(20);
  const QImage normal = key->grab().toImage();
  QTest::mouseMove(key, QPoint(16, 16));
  ASSERT_TRUE(QTest::qWaitFor([&] { return key->underMouse(); }));
  const QImage hovered = key->grab().toImage();
  // setDown draws the pressed state without clicking, so no handler runs during the grab.
  key->setDown(true);
  const QImage pressed = key->grab().toImage();
  key->setDown(false);
  EXPECT_NE(normal, hovered);
  EXPECT_NE(normal, pressed);
  EXPECT_NE(hovered, pressed);
}

TEST_F(Window, DisplayHasTheFocusAtStartAndKeepsItThroughClicks) {
  EXPECT_EQ(QApplication::focusWidget(), display);
  // A mix of digit, operation, unary and clear keys, none of which may take focus from the
  // display.
  Press("1 + sqrt C M");
  EXPECT_EQ(QApplication::focusWidget(), display);
}

// ---- keystroke scripts ----

struct Box {
  const char* caption;
  const char* text;
  QMessageBox::Icon icon;
};

// The box the window shows for text that is not a number. Its caption is the window title, the
// same caption the exception tests further down expect.
const Box kStandardAbc{"Zerdan 3.0", "'abc' is not a valid floating point value.",
                       QMessageBox::Critical};
const Box kEqualsError{"Ошибка в расчёте", "Недопустимая операция!", QMessageBox::Critical};
const Box kFormulaError{"Ошибка в расчёте", "Неправильное выражение!", QMessageBox::Critical};
const Box kSpreadsheetError{"Ошибка", "Введите правильное выражение!", QMessageBox::Critical};

// One row of the parameterised keystroke test; boxes lists, in order, the message boxes expected
// while the keys are played.
struct Script {
  const char* name;
  const char* keys;
  const char* display;
  std::vector<Box> boxes;
};

// Shows only the name in gtest output, not the whole vector of boxes.
void PrintTo(const Script& script, std::ostream* os) { *os << script.name; }

class Keystrokes : public Window, public ::testing::WithParamInterface<Script> {};

TEST_P(Keystrokes, DisplayAndMessagesFollowTheKeys) {
  // The expected displays are written with a comma separator, so the scope is opened with ','.
  SeparatorScope separator(',');
  const Script& script = GetParam();
  // Created after the scope and before Press, so it sees only the boxes this script opens.
  DialogWatchdog watchdog;
  Press(script.keys);
  EXPECT_EQ(Shown(), script.display);
  // ASSERT, not EXPECT: the loop below indexes seen() by the expected count.
  ASSERT_EQ(watchdog.seen().size(), script.boxes.size()) << "message boxes shown";
  EXPECT_EQ(watchdog.others(), 0) << "unexpected dialogs";
  for (std::size_t i = 0; i < script.boxes.size(); ++i) {
    const SeenBox& seen = watchdog.seen()[i];
    EXPECT_EQ(seen.caption.toStdString(), script.boxes[i].caption);
    EXPECT_EQ(seen.text.toStdString(), script.boxes[i].text);
    EXPECT_EQ(seen.icon, script.boxes[i].icon);
    // Every box in these scripts has exactly one button, is modal and has the form as its parent.
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_EQ(seen.parent, form.get());
    EXPECT_TRUE(seen.modal);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, Keystrokes,
    ::testing::Values(
        Script{"LeadingZerosKept", "0 0 7", "007", {}},
        Script{"SignRewritesTheNumber", "1 , 5 0 +/-", "-1,5", {}},
        Script{"SignTwiceGivesItBack", "5 +/- +/-", "5", {}},
        Script{"SignOfTextShowsTheStandardErrorBox", "‹abc› +/-", "abc", {kStandardAbc}},
        Script{"OperationOnTextShowsTheStandardErrorBox", "‹abc› +", "abc", {kStandardAbc}},
        Script{"TwoPlusThree", "2 + 3 =", "5", {}},
        Script{"ClearKeepsThePendingOperation", "5 + C 3 =", "8", {}},
        Script{"DivisionByZeroReportsAndEmpties", "5 / =", "", {kEqualsError}},
        Script{"EqualsOnTextReportsAndEmpties", "2 + ‹x› =", "", {kEqualsError}},
        Script{"TwoOperationKeysInARow", "5 + - 3 =", "-3", {}},
        Script{"Product", "6 * 7 =", "42", {}},
        Script{"MemoryStoresTextAsIs", "‹1,2,3x› M C M+", "1,2,3x", {}},
        Script{"MemoryRecallBeforeStoreEmpties", "4 2 M+", "", {}},
        Script{"FormulaIsEvaluated", "‹2+2› pars", "4", {}},
        Script{"FormulaResultUsesTheSeparator", "‹1/4› pars", "0,25", {}},
        Script{"BadFormulaKeepsTheDisplay", "‹2+› pars", "2+", {kFormulaError}},
        Script{"SpreadsheetFailureKeepsTheDisplay", "1 2 Excel", "12", {kSpreadsheetError}},
        Script{"AboutShowsItsBox",
               "1 About",
               "1",
               {Box{"О программе",
                    "Программа Zerdan 3.0\nАвтор программы: команда Zerdan.\n"
                    "Дата выпуска: 14.08.2003.",
                    QMessageBox::Information}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Window, AboutTextRendersAsThreeCleanLines) {
  DialogWatchdog watchdog;
  Press("About");
  // The About text must split into exactly three lines with no carriage returns.
  ASSERT_EQ(watchdog.seen().size(), 1u);
  const QString text = watchdog.seen()[0].text;
  EXPECT_FALSE(text.contains(QLatin1Char('\r')));
  EXPECT_EQ(text.split(QLatin1Char('\n')).size(), 3);
}

TEST_F(Window, OperationKeysDispatchOnTheirTagNotTheirCaption) {
  // Relabelling does not stop Press from finding these keys, because it looks them up by
  // objectName.
  Key(QStringLiteral("+"))->setText(QStringLiteral("?"));
  Key(QStringLiteral("-"))->setText(QStringLiteral("plus"));
  SeparatorScope separator(',');
  DialogWatchdog watchdog;
  Press("2 + 3 =");  // the key now labelled "?"
  EXPECT_EQ(Shown(), "5");
  Press("C 9 - 3 =");  // the key now labelled "plus"
  EXPECT_EQ(Shown(), "6");
  // After "9 - 3 =" the pending operation is still 2, the tag of SpeedButton14, even though that
  // key is now labelled "plus".
  EXPECT_EQ(form->calculator().PendingOperation(), 2);
  EXPECT_TRUE(watchdog.seen().empty());
}

TEST_F(Window, DigitKeysAppendAtTheEndWhereverTheCaretIs) {
  // Typed text goes in at the caret, so "3" typed after Home lands in front of "12" and gives
  // "312".
  Press("‹12›");
  QTest::keyClick(display, Qt::Key_Home);
  Press("‹3›");
  EXPECT_EQ(Shown(), "312");
  // Caret position, a full selection and a partial one all leave digit and separator keys
  // appending at the end: "3124", then "31245", then "31245,".
  display->setCursorPosition(1);
  Press("4");
  EXPECT_EQ(Shown(), "3124");
  display->selectAll();
  Press("5");
  EXPECT_EQ(Shown(), "31245");
  display->setSelection(1, 2);
  Press(",");
  EXPECT_EQ(Shown(), "31245,");
}

TEST_F(Window, SpreadsheetAnswerReplacesTheDisplay) {
  SeparatorScope separator(',');
  // 2.5 must be shown with the comma separator as "2,5", replacing the typed 7.
  spreadsheet->answers.push_back([] { return std::optional<Number>(2.5L); });
  DialogWatchdog watchdog;
  Press("7 Excel");
  EXPECT_EQ(Shown(), "2,5");
  EXPECT_TRUE(watchdog.seen().empty());
  ASSERT_EQ(spreadsheet->owners.size(), 1u);
  // The window passes itself as the owner of the spreadsheet press.
  EXPECT_EQ(spreadsheet->owners[0], form.get());
}

TEST_F(Window, FailureAtTheEndOfASpreadsheetPressGoesToTheStandardErrorBox) {
  // A plain Exception leaves the display as it is. The standard box shows its message with a full
  // stop added and the window title as caption.
  spreadsheet->answers.push_back(
      []() -> std::optional<Number> { throw Exception("The office did not quit"); });
  DialogWatchdog watchdog;
  Press("7 Excel");
  EXPECT_EQ(Shown(), "7");
  ASSERT_EQ(watchdog.seen().size(), 1u);
  EXPECT_EQ(watchdog.seen()[0].caption, QStringLiteral("Zerdan 3.0"));
  EXPECT_EQ(watchdog.seen()[0].text, QStringLiteral("The office did not quit."));
  EXPECT_EQ(watchdog.seen()[0].icon, QMessageBox::Critical);
}

// An office that cannot be ended after the press: the press's outcome shows first, then the
// failure to end it.
TEST_F(Window, FailedEndShowsThePressOutcomeThenTheStandardErrorBox) {
  SeparatorScope separator(',');
  struct Row {
    const char* name;
    std::optional<Number> answer;
    const char* display;
    bool failure_message;
  };
  // With an answer, only the end failure is shown and the display takes the answer. Without one,
  // the spreadsheet error box comes first, the display keeps "7", and then the end-failure box
  // follows.
  for (const Row& row : {Row{"with an answer", 2.5L, "2,5", false},
                         Row{"without an answer", std::nullopt, "7", true}}) {
    SCOPED_TRACE(row.name);
    // Each row starts with an empty display, so "7" is the only text before the spreadsheet key is
    // pressed.
    display->clear();
    spreadsheet->answers.push_back([answer = row.answer]() -> std::optional<Number> {
      throw bridge::ESpreadsheetEndFailure(answer, "Не удалось закрыть LibreOffice Calc");
    });
    // A new watchdog for each row, so seen() holds only this row's boxes.
    DialogWatchdog watchdog;
    Press("7 Excel");
    EXPECT_EQ(Shown(), row.display);
    const auto& seen = watchdog.seen();
    ASSERT_EQ(seen.size(), row.failure_message ? 2u : 1u);
    if (row.failure_message) {
      EXPECT_EQ(seen.front().text.toStdString(), kSpreadsheetError.text);
    }
    EXPECT_EQ(seen.back().caption, QStringLiteral("Zerdan 3.0"));
    EXPECT_EQ(seen.back().text, QStringLiteral("Не удалось закрыть LibreOffice Calc."));
  }
}

TEST_F(Window, NoFailureEscapesAHandler) {
  // A thrown value that is not an exception type must still end in a standard error box with the
  // window title as caption.
  spreadsheet->answers.push_back([]() -> std::optional<Number> { throw 42; });
  DialogWatchdog watchdog;
  Press("Excel");
  ASSERT_EQ(watchdog.seen().size(), 1u);
  EXPECT_EQ(watchdog.seen()[0].caption, QStringLiteral("Zerdan 3.0"));
}

TEST_F(Window, ExitEndsTheEventLoopAtOnce) {
  // The click is queued so that it runs inside exec. The 5 s timer exits with 99 so that a window
  // that never quits fails the test instead of hanging it.
  QTimer::singleShot(0, [this] { QTest::mouseClick(Key(QStringLiteral("Exit")), Qt::LeftButton); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
  // The display holds a number when Exit is pressed, and exec must still return 0.
  display->setText(QStringLiteral("123"));
  EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(Window, ClosingTheWindowEndsTheEventLoopTheSameWay) {
  QTimer::singleShot(0, [this] { form->close(); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(Window, TitleBarCloseButtonClosesTheWindow) {
  QTimer::singleShot(0, [this] {
    QTest::mouseClick(form->findChild<QWidget*>(QStringLiteral("CloseButton")), Qt::LeftButton);
  });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QApplication::exec(), 0);
  // The window must end up hidden, not only the event loop ended.
  EXPECT_FALSE(form->isVisible());
}

TEST_F(Window, DoubleClickOnTheTitleBarMaximisesAndRestores) {
  auto* bar = form->findChild<QWidget*>(QStringLiteral("GradientCaption1"));
  // Both double-clicks hit the same spot on the bar, away from its buttons. qWaitFor allows for
  // the window system changing state later.
  QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->isMaximized(); }));
  QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isMaximized(); }));
}

TEST_F(Window, TitleBarFollowsActivation) {
  auto* bar = form->findChild<widgets::TGradientCaption*>(QStringLiteral("GradientCaption1"));
  EXPECT_TRUE(bar->IsActive());
  // Activating another top-level window must make the title bar show the inactive state.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_FALSE(bar->IsActive());
}

TEST(WindowWithoutLinks, FormulaAndSpreadsheetKeysFailGracefully) {
  // No formula function and no spreadsheet. SpeedButton22 is the spreadsheet key and SpeedButton81
  // the formula key; each must show its own error box, in click order, and not crash.
  TForm1 form({}, nullptr);
  form.show();
  // Only exposure is awaited, since this test checks no focus or activation.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  DialogWatchdog watchdog;
  QTest::mouseClick(form.findChild<TSpeedButton*>(QStringLiteral("SpeedButton22")), Qt::LeftButton);
  QTest::mouseClick(form.findChild<TSpeedButton*>(QStringLiteral("SpeedButton81")), Qt::LeftButton);
  ASSERT_EQ(watchdog.seen().size(), 2u);
  EXPECT_EQ(watchdog.seen()[0].text.toStdString(), kSpreadsheetError.text);
  EXPECT_EQ(watchdog.seen()[1].text.toStdString(), kFormulaError.text);
}

TEST(WindowPlacement, CentredOnTheScreen) {
  TForm1 form({}, std::make_unique<FakeSpreadsheet>(std::make_shared<FakeSpreadsheet::Shared>()));
  CentreOnScreen(form);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // A tolerance of one pixel allows for rounding when the spare space is odd.
  EXPECT_LE(std::abs(form.frameGeometry().center().x() - area.center().x()), 1);
  EXPECT_LE(std::abs(form.frameGeometry().center().y() - area.center().y()), 1);
}

TEST(DecimalSeparator, TakenFromTheLocaleWhenItIsOneAsciiCharacter) {
  EXPECT_EQ(SeparatorOfLocale(QLocale(QLocale::Russian, QLocale::Russia)), ',');
  EXPECT_EQ(SeparatorOfLocale(QLocale(QLocale::English, QLocale::UnitedStates)), '.');
  EXPECT_EQ(SeparatorOfLocale(QLocale(QLocale::German, QLocale::Germany)), ',');
  EXPECT_EQ(SeparatorOfLocale(QLocale::c()), '.');
  // Arabic writes the Arabic decimal separator, which the display cannot hold.
  EXPECT_EQ(SeparatorOfLocale(QLocale(QLocale::Arabic, QLocale::Egypt)), '.');
}

TEST_F(Window, LocaleChangeRereadsTheSeparator) {
  // '#' is a separator none of the locales above give, so the check passes only if the event made
  // the window read the separator again.
  SeparatorScope separator('#');
  QEvent change(QEvent::LocaleChange);
  QApplication::sendEvent(form.get(), &change);
  EXPECT_EQ(DecimalSeparator(), SeparatorOfLocale(QLocale::system()));
}

TEST_F(Window, SystemLocaleChangeReachesTheWindow) {
  // The platform posts this to the application when the user's regional settings change.
  SeparatorScope separator('#');
  QEvent change(QEvent::LocaleChange);
  // Sent to the application rather than the form, so the window has to pick up an application-wide
  // locale change.
  QApplication::sendEvent(qApp, &change);
  EXPECT_EQ(DecimalSeparator(), SeparatorOfLocale(QLocale::system()));
}

}  // namespace
}  // namespace zerdan::app
