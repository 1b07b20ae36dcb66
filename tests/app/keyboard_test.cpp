// The window from the keyboard alone, and what it tells a screen reader, read in-process.

#include "app/keyboard.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/accessibility.h"
#include "app/announcements.h"
#include "app/keypad.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "tests/support/separator_scope.h"
#include "widgets/gradient_caption.h"
#include "widgets/keyboard_window_adjuster.h"
#include "widgets/speed_button.h"

namespace zerdan::app {
namespace {

using widgets::TSpeedButton;
using zerdan::testing::SeparatorScope;

// Stands in for the form's formula evaluator and knows exactly two formulas. "2+2" gives 4 and
// "1/4" gives 0.25, which the tables expect to show as "0,25" under the comma separator. Any other
// text throws std::runtime_error, so a formula such as "7/" cannot produce a number.
Number TwoFormulas(std::string_view formula) {
  if (formula == "2+2") return 4;
  if (formula == "1/4") return 0.25L;
  throw std::runtime_error("bad formula");
}

// Each test gets a new form that is shown and active, built with TwoFormulas as its evaluator. It
// also holds the line edit named Edit1 as the display. Run reads QApplication::focusWidget()
// before every step, and that stays null until the window is active. This is why SetUp waits for
// activation and stops the test if activation never comes.
class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm1>(TwoFormulas, nullptr);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    display = form->findChild<QLineEdit*>(QStringLiteral("Edit1"));
    ASSERT_NE(display, nullptr);
  }

  // Finds a key by exact caption, case included ("sqrt", "Excel", "="), and returns the first
  // match. It returns nullptr for a caption no key has, which the callers turn into a failed
  // assertion.
  TSpeedButton* Key(const QString& caption) const {
    for (auto* key : form->findChildren<TSpeedButton*>()) {
      if (key->text() == caption) return key;
    }
    return nullptr;
  }

  // Blank-separated steps: 'text' is typed, [caption] clicks a key with the mouse, and anything
  // else names a key of the keyboard sent to whatever has the focus.
  void Run(const std::string& script) {
    // Steps are split on single blanks and empty pieces are dropped. A typed text therefore cannot
    // hold a blank: "'12+3'" is one step, and the trailing blank in "'2+3*4(-)/' " changes
    // nothing.
    for (const QString& step :
         QString::fromStdString(script).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      // The focus is read again for every step because F6, Tab, Backtab or Escape in an earlier
      // step may have moved it between the display and a key. Each key press then goes wherever a
      // real keyboard's would.
      QWidget* target = QApplication::focusWidget();
      ASSERT_NE(target, nullptr) << "no focus before " << step.toStdString();
      // Everything between the first and last character is typed one key at a time, so "'123'"
      // sends 1, 2 and 3. A step must be longer than two characters to count as text or as a
      // click. A shorter step falls through to the key names and fails there.
      if (step.size() > 2 && step.startsWith(QLatin1Char('\''))) {
        QTest::keyClicks(target, step.mid(1, step.size() - 2));
      } else if (step.size() > 2 && step.startsWith(QLatin1Char('['))) {
        // A click goes through the mouse, not the focus. Keys have Qt::NoFocus, so the target for
        // the next step stays the same.
        TSpeedButton* key = Key(step.mid(1, step.size() - 2));
        ASSERT_NE(key, nullptr) << step.toStdString();
        QTest::mouseClick(key, Qt::LeftButton);
      } else {
        // The name is looked up with its modifiers. An unknown name returns Qt::Key_unknown and
        // fails with the step printed, so a typo in a table shows at once.
        const auto [key, modifiers] = KeyOf(step);
        ASSERT_NE(key, Qt::Key_unknown) << step.toStdString();
        QTest::keyClick(target, key, modifiers);
      }
    }
  }

  // Maps a step name to a key and its modifiers. "Enter" carries KeypadModifier so that it arrives
  // as the keypad's Enter, distinct from Return. "Backtab" carries Shift, which is how the
  // keyboard produces it. Lookup is linear and exact-case, and names missing from the table give
  // Qt::Key_unknown with no modifier.
  static std::pair<Qt::Key, Qt::KeyboardModifiers> KeyOf(const QString& name) {
    // The table is a function-local static, so it is built once and shared by every call.
    static const std::pair<const char*, std::pair<Qt::Key, Qt::KeyboardModifiers>> kKeys[] = {
        {"Return", {Qt::Key_Return, Qt::NoModifier}},
        {"Enter", {Qt::Key_Enter, Qt::KeypadModifier}},
        {"Escape", {Qt::Key_Escape, Qt::NoModifier}},
        {"F6", {Qt::Key_F6, Qt::NoModifier}},
        {"Tab", {Qt::Key_Tab, Qt::NoModifier}},
        {"Backtab", {Qt::Key_Backtab, Qt::ShiftModifier}},
        {"Space", {Qt::Key_Space, Qt::NoModifier}},
        {"Left", {Qt::Key_Left, Qt::NoModifier}},
        {"Right", {Qt::Key_Right, Qt::NoModifier}},
        {"Up", {Qt::Key_Up, Qt::NoModifier}},
        {"Down", {Qt::Key_Down, Qt::NoModifier}},
        {"Home", {Qt::Key_Home, Qt::NoModifier}},
        {"End", {Qt::Key_End, Qt::NoModifier}},
    };
    for (const auto& [key_name, key] : kKeys) {
      if (name == QLatin1String(key_name)) return key;
    }
    return {Qt::Key_unknown, Qt::NoModifier};
  }

  std::unique_ptr<TForm1> form;
  QLineEdit* display = nullptr;
};

// ---- every shortcut, one row each ----

struct Shortcut {
  // One row of the shortcut table. The name names the test and is printed by PrintTo. The script
  // is in Run's step syntax, and the display text is compared as UTF-8 std::string.
  const char* name;
  const char* script;
  const char* display;
  const char* focus;  // objectName of the focused widget afterwards
  int caret;          // where the display's caret is afterwards; -1: not looked at
};

// Makes gtest print a row by its name in failure messages instead of dumping the struct's bytes.
void PrintTo(const Shortcut& row, std::ostream* os) { *os << row.name; }

class Shortcuts : public Keyboard, public ::testing::WithParamInterface<Shortcut> {};

// Types or clicks the row's script, then checks three things: the display text, the objectName of
// the widget holding the focus, and, only when the row gives a caret of 0 or more, the display's
// cursor position.
TEST_P(Shortcuts, DoWhatTheManualSays) {
  // The rows assume a comma decimal separator for as long as this object lives. For example,
  // "'1/4' Enter" must show "0,25".
  SeparatorScope separator(',');
  const Shortcut& row = GetParam();
  Run(row.script);
  EXPECT_EQ(display->text().toStdString(), row.display);
  // Asserted before the dereference on the next line, so a lost focus fails cleanly instead of
  // crashing.
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), row.focus);
  if (row.caret >= 0) {
    EXPECT_EQ(display->cursorPosition(), row.caret);
  }
}

// Worked examples. "F6 Right Right Down Space" enters the keypad on "1" (row 1, column 1), moves
// to column 3, then down to row 2, where the key pressed gives "6". "'123' Left Left F6 Right
// Escape" leaves the caret at 1 while the highlight roams, and Escape returns to Edit1 with the
// caret still at 1. In "'12' Home F6 Space F6" the caret starts at 0, but pressing "1" rewrites
// the display to "121", and the caret ends at 3.
INSTANTIATE_TEST_SUITE_P(
    Table, Shortcuts,
    ::testing::Values(
        Shortcut{"EnterOnANumberPressesEquals", "[2] [+] '3' Return", "5", "Edit1", -1},
        Shortcut{"KeypadEnterOnANumberPressesEquals", "[2] [+] '3' Enter", "5", "Edit1", -1},
        Shortcut{"EnterOnAnEmptyDisplayPressesEquals", "[2] [+] Return", "2", "Edit1", -1},
        Shortcut{"EnterOnAFormulaPressesPars", "'2+2' Return", "4", "Edit1", -1},
        Shortcut{"KeypadEnterOnAFormulaPressesPars", "'1/4' Enter", "0,25", "Edit1", -1},
        Shortcut{"EscapePressesClear", "'123' Escape", "", "Edit1", -1},
        Shortcut{"TypedOperatorsStayInTheDisplay", "'2+3*4(-)/' ", "2+3*4(-)/", "Edit1", -1},
        Shortcut{"F6EntersTheKeypadAtTheFirstKey", "'1' F6", "1", "one", -1},
        Shortcut{"SpacePressesTheHighlightedKey", "'1' F6 Space", "11", "one", -1},
        Shortcut{"EnterPressesTheHighlightedKey", "'7' F6 Enter Return", "711", "one", -1},
        Shortcut{"ArrowsMoveTheHighlight", "F6 Right Right Down Space", "6", "six", -1},
        Shortcut{"EndGoesToTheEndOfTheRow", "'9' F6 End", "9", "SpeedButton18", -1},
        Shortcut{"HomeGoesToTheStartOfTheRow", "F6 End Home", "", "one", -1},
        Shortcut{"ArrowsStopAtTheEdges", "F6 Left Up", "", "one", -1},
        Shortcut{"AWideKeyIsOneStop", "[2] [+] '3' F6 Down Down Down Down Down Down Right Space",
                 "5", "SpeedButton23", -1},
        Shortcut{"RightOfEqualsIsExit", "F6 Down Down Down Down Down Down Right Right", "",
                 "SpeedButton24", -1},
        Shortcut{"UpAndDownKeepTheColumn", "F6 Right Down Down Down Down Down Down Up", "",
                 "SpeedButton22", -1},
        Shortcut{"EscapeLeavesTheKeypadWithTheCaretUnmoved", "'123' Left Left F6 Right Escape",
                 "123", "Edit1", 1},
        Shortcut{"F6LeavesTheKeypad", "'12' Left F6 F6", "12", "Edit1", 1},
        Shortcut{"TabEntersAndLeaves", "'5' Tab Down Tab", "5", "Edit1", 1},
        Shortcut{"BacktabLeaves", "'5' Tab Backtab", "5", "Edit1", 1},
        Shortcut{"TypingInTheKeypadTypesIntoTheDisplay", "'12' F6 Right '3'", "123", "Edit1", 3},
        Shortcut{"AKeyThatRewritesTheDisplayLeavesTheCaretAtTheEnd", "'12' Home F6 Space F6", "121",
                 "Edit1", 3},
        Shortcut{"OperationKeyFromTheKeypad", "'6' F6 Right Right Right Right Right Space Escape",
                 "", "Edit1", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Walks every row from Home, pressing Right nine times, then goes Down. At each stop the highlight
// frame must be visible, must contain the key and must be more than four pixels wider. Seven rows
// of nine steps make 63 visits. Wide keys take one stop, and Right stops at a row's end, so
// repeated visits collapse in the set to the 56 distinct keys expected.
TEST_F(Keyboard, EveryKeyCanBeReachedAndItsHighlightSurroundsIt) {
  std::set<QString> reached;
  Run("F6");
  auto* frame = form->findChild<QWidget*>(QStringLiteral("KeyHighlight"));
  ASSERT_NE(frame, nullptr);
  for (int row = 0; row < 7; ++row) {
    Run("Home");
    for (int step = 0; step < 9; ++step) {
      QWidget* key = QApplication::focusWidget();
      ASSERT_NE(qobject_cast<TSpeedButton*>(key), nullptr);
      reached.insert(key->objectName());
      EXPECT_TRUE(frame->isVisible());
      EXPECT_TRUE(frame->geometry().contains(key->geometry()));
      EXPECT_GT(frame->geometry().width(), key->width() + 4) << "clearly wider than the key";
      Run("Right");
    }
    Run("Down");
  }
  // The count is of distinct objectNames reached, not of steps taken.
  EXPECT_EQ(reached.size(), 56u);
  // Escape must hide the frame and hand the focus back to the display.
  Run("Escape");
  EXPECT_FALSE(frame->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), display);
}

// Every key must refuse the focus. After clicking four keys, including an operation and Clear, the
// keyboard must still be in the display.
TEST_F(Keyboard, ClicksNeverTakeTheFocusFromTheDisplay) {
  for (auto* key : form->findChildren<TSpeedButton*>()) EXPECT_EQ(key->focusPolicy(), Qt::NoFocus);
  Run("[1] [+] [sqrt] [C]");
  EXPECT_EQ(QApplication::focusWidget(), display);
}

// Each tooltip must begin with the description in the key's KeyNamed row and mention F6 and the
// Russian word for the arrows. The keys "=", "pars" and "C" must also name the display key that
// does the same: Enter for the first two, Esc for the last.
TEST_F(Keyboard, EveryTooltipIsRussianAndTellsTheKeyboardWay) {
  for (auto* key : form->findChildren<TSpeedButton*>()) {
    const QString tip = key->toolTip();
    SCOPED_TRACE(key->objectName().toStdString());
    // The row is looked up by the key's objectName as a Latin-1 string. A key without a row fails
    // here rather than at the dereference below.
    const KeyRow* row = KeyNamed(key->objectName().toLatin1().constData());
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(tip.startsWith(QString::fromUtf8(row->description)));
    EXPECT_TRUE(tip.contains(QStringLiteral("F6")));
    EXPECT_TRUE(tip.contains(QStringLiteral("стрелки")));
  }
  EXPECT_TRUE(Key(QStringLiteral("="))->toolTip().contains(QStringLiteral("Enter на экране")));
  EXPECT_TRUE(Key(QStringLiteral("pars"))->toolTip().contains(QStringLiteral("Enter на экране")));
  EXPECT_TRUE(Key(QStringLiteral("C"))->toolTip().contains(QStringLiteral("Esc на экране")));
}

// Every key's accessible name and description must be non-empty and contain at least one letter in
// U+0400–U+04FF. Neither may contain an ASCII letter other than 'e'.
TEST_F(Keyboard, NamesAndDescriptionsAreRussianWords) {
  for (auto* key : form->findChildren<TSpeedButton*>()) {
    SCOPED_TRACE(key->objectName().toStdString());
    for (const QString& text : {key->accessibleName(), key->accessibleDescription()}) {
      EXPECT_FALSE(text.isEmpty());
      bool cyrillic = false;
      for (QChar c : text) {
        EXPECT_FALSE(c.isLetter() && c.unicode() < 0x80 && c != QLatin1Char('e'))
            << text.toStdString();
        cyrillic = cyrillic || (c.unicode() >= 0x400 && c.unicode() < 0x500);
      }
      EXPECT_TRUE(cyrillic) << text.toStdString();
    }
  }
}

// The maximise button's accessible name follows the window state. showMaximized may take effect
// later, so the test waits for isMaximized() before reading the new name.
TEST_F(Keyboard, TitleBarButtonsAreNamedInRussian) {
  const auto name = [this](const char* object) {
    return form->findChild<QWidget*>(QLatin1String(object))->accessibleName();
  };
  EXPECT_EQ(name("MinimiseButton"), QStringLiteral("Свернуть"));
  EXPECT_EQ(name("MaximiseButton"), QStringLiteral("Развернуть"));
  EXPECT_EQ(name("CloseButton"), QStringLiteral("Закрыть"));
  form->showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([this] { return form->isMaximized(); }));
  EXPECT_EQ(name("MaximiseButton"), QStringLiteral("Восстановить"));
}

// Six Downs from F6 land on SpeedButton25. Space on it opens a modal box, and keyClick does not
// return until that box closes. The zero-delay timer is therefore queued first and runs inside the
// box's event loop: it waits for the modal widget, checks that the highlight frame is hidden while
// the box is up, then accepts the box. Afterwards the highlight must return on the same key.
TEST_F(Keyboard, HighlightComesBackAfterAMessageBoxAKeyOpened) {
  Run("F6 Down Down Down Down Down Down");
  ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("SpeedButton25"));
  auto* frame = form->findChild<QWidget*>(QStringLiteral("KeyHighlight"));
  bool box_seen = false;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
    QWidget* box = QApplication::activeModalWidget();
    box_seen = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->isVisible(); }));
    static_cast<QDialog*>(box)->accept();
  });
  Run("Space");
  EXPECT_TRUE(box_seen);
  // A window manager activates the window again; the offscreen platform needs telling.
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return frame->isVisible(); }));
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("SpeedButton25"));
}

// ---- accessibility, in-process ----

QAccessibleInterface* Accessible(QObject* object) {
  // Returns Qt's accessible interface for the object, or null if there is none. The interface is
  // kept by Qt's accessibility cache and is never deleted here.
  return QAccessible::queryAccessibleInterface(object);
}

// The form must present itself with the Window role and with its title as its accessible name.
TEST_F(Keyboard, WindowIsAFrameUnderItsTitle) {
  QAccessibleInterface* window = Accessible(form.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Zerdan 3.0"));
}

// For five texts (empty, one digit, five digits, blank-separated operators, and a number with
// leading and trailing blanks), every offset from one before the text to one past its end is
// queried. Each of the six boundary kinds is tried with the at, before and after queries. Each
// answer must give 0 <= start <= end <= length and must equal that slice of the text. Out-of-range
// offsets must not break these rules.
TEST_F(Keyboard, DisplayAnswersEveryTextQueryAtOnce) {
  QAccessibleInterface* iface = Accessible(display);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::EditableText);
  EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("экран"));
  QAccessibleTextInterface* text = iface->textInterface();
  ASSERT_NE(text, nullptr);
  for (const QString& shown : {QString(), QStringLiteral("7"), QStringLiteral("12345"),
                               QStringLiteral("2 + 3 * 4"), QStringLiteral("  1,5e3  ")}) {
    display->setText(shown);
    const int length = static_cast<int>(shown.size());
    for (int offset = -1; offset <= length + 1; ++offset) {
      for (auto boundary :
           {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
            QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary}) {
        SCOPED_TRACE(shown.toStdString() + " at " + std::to_string(offset) + " boundary " +
                     std::to_string(boundary));
        // Starting the out-parameters at -2 makes a query that leaves them untouched fail the
        // range check.
        int start = -2, end = -2;
        const QString at = text->textAtOffset(offset, boundary, &start, &end);
        EXPECT_TRUE(0 <= start && start <= end && end <= length);
        EXPECT_EQ(at, shown.mid(start, end - start));
        const QString before = text->textBeforeOffset(offset, boundary, &start, &end);
        EXPECT_TRUE(0 <= start && start <= end && end <= length);
        EXPECT_EQ(before, shown.mid(start, end - start));
        const QString after = text->textAfterOffset(offset, boundary, &start, &end);
        EXPECT_TRUE(0 <= start && start <= end && end <= length);
        EXPECT_EQ(after, shown.mid(start, end - start));
      }
      // One run of attributes covers the whole text, the last character included.
      int start = -2, end = -2;
      // At every offset, including out-of-range ones, the attribute run must span the whole text
      // from 0 to length.
      text->attributes(offset, &start, &end);
      EXPECT_EQ(start, 0);
      EXPECT_EQ(end, length);
    }
  }
  display->setText(QStringLiteral("2 + 3"));
  int start = 0, end = 0;
  // In "2 + 3", offset 5 is the end of the text yet still yields the last word "3". Offset 1, the
  // blank, yields "2 ": a blank belongs to the word before it. A sentence query returns the whole
  // line.
  EXPECT_EQ(text->textAtOffset(5, QAccessible::WordBoundary, &start, &end), QStringLiteral("3"));
  EXPECT_EQ(text->textAtOffset(1, QAccessible::WordBoundary, &start, &end), QStringLiteral("2 "));
  EXPECT_EQ(text->textAtOffset(5, QAccessible::SentenceBoundary, &start, &end),
            QStringLiteral("2 + 3"));
}

// ---- what a key's outcome says, and where ----

struct Said {
  const char* name;
  const char* script;
  // An empty list means the action must announce nothing at all.
  std::vector<const char*> announced;  // in order; a screen reader reads the rest by itself
};

void PrintTo(const Said& row, std::ostream* os) { *os << row.name; }

class Announced : public Keyboard, public ::testing::WithParamInterface<Said> {};

// Runs the script, then compares everything Announcements(form) holds, in order, with the row's
// list.
TEST_P(Announced, OnceAndOnlyWhereNoReaderSaysItAlready) {
  SeparatorScope separator(',');
  const Said& row = GetParam();
  Run(row.script);
  QStringList expected;
  for (const char* text : row.announced) expected << QString::fromUtf8(text);
  EXPECT_EQ(Announcements(form.get()), expected);
}

// The rows separate what the form says from what a reader already reads. "'4' F6 Space" presses
// "1" and announces the whole display, "41". "'2+2' Return" changes the text, and the reader reads
// that itself, so nothing is announced. "'5' Return" changes nothing, so the display "5" is said.
// A click that moves the caret ("[4] [2]") says nothing. A click that leaves the caret at 0 ("'12'
// Home [C]") says the display's new state.
INSTANTIATE_TEST_SUITE_P(
    Table, Announced,
    ::testing::Values(
        Said{"DigitFromTheKeypad", "F6 Space", {"1"}},
        Said{"SecondDigitFromTheKeypad", "'4' F6 Space", {"41"}},
        Said{
            "OperationFromTheKeypad", "'2' F6 Right Right Right Space", {"Выбрана операция: плюс"}},
        Said{"ClearFromTheKeypad", "'2' F6 Down Down Down Down Space", {"Экран пуст"}},
        Said{"FormulaFromTheKeypad", "'2+2' F6 Down Down Down Down Down Space", {"4"}},
        Said{"MemoryFromTheKeypad", "'7' F6 Down Down Down Down Right Space", {"Запомнено: 7"}},
        Said{"EscapeInTheDisplay", "'2' Escape", {"Экран пуст"}},
        Said{"ReturnLeavesANewTextToTheReader", "'2+2' Return", {}},
        Said{"KeypadEnterLeavesANewTextToTheReader",
             "[2] [+] '3' Enter",
             {"Выбрана операция: плюс"}},
        Said{"ReturnThatChangesNothingSaysTheDisplay", "'5' Return", {"5"}},
        Said{"ClickThatMovesTheCaretLeavesTheLineToTheReader", "[4] [2]", {}},
        Said{"ClickThatLeavesTheCaretSaysTheDisplay", "'12' Home [C]", {"Экран пуст"}},
        Said{"ClickWhileTheKeypadHasTheFocus", "F6 [2]", {"2"}},
        Said{"TypingSaysNothingOfItsOwn", "'12+3'", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Six presses of "1" produce six announcements, "1" through "111111". Only the last four may
// remain, ending with "111111". They sit in a status bar of empty size. Accessibility must still
// report the bar and each child as not invisible, with each child a Notification named by its text
// and carrying no description. The display's and the key's own descriptions must stay unchanged.
TEST_F(Keyboard, AnnouncementsAreNotificationsInAStatusBarOfNoSize) {
  Run("F6 Space Space Space Space Space Space");
  const QStringList said = Announcements(form.get());
  EXPECT_EQ(said.size(), 4) << "the last few are kept, no more";
  EXPECT_EQ(said.back(), QStringLiteral("111111"));
  QWidget* bar = form->findChild<QWidget*>(QStringLiteral("Announcements"));
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->size().isEmpty());
  QAccessibleInterface* status = Accessible(bar);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->role(), QAccessible::StatusBar);
  ASSERT_EQ(status->childCount(), 4);
  for (int i = 0; i < status->childCount(); ++i) {
    QAccessibleInterface* note = status->child(i);
    EXPECT_EQ(note->role(), QAccessible::Notification);
    EXPECT_EQ(note->text(QAccessible::Name), said.at(i));
    EXPECT_TRUE(note->text(QAccessible::Description).isEmpty());
    EXPECT_FALSE(note->state().invisible);
  }
  EXPECT_EQ(Accessible(display)->text(QAccessible::Description), DisplayDescription())
      << "the display keeps its own description";
  EXPECT_EQ(Key(QStringLiteral("1"))->accessibleDescription(),
            QStringLiteral("Цифра; строка 1, столбец 1"))
      << "the key keeps its own";
}

struct Place {
  const char* name;
  const char* caption;
  const char* description;
};

void PrintTo(const Place& row, std::ostream* os) { *os << row.name; }

class KeyDescriptions : public Keyboard, public ::testing::WithParamInterface<Place> {};

// Looks up the key by caption and compares its full accessible description: a short kind, then its
// row and column.
TEST_P(KeyDescriptions, SayBrieflyWhatAndWhere) {
  TSpeedButton* key = Key(QString::fromUtf8(GetParam().caption));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->accessibleDescription(), QString::fromUtf8(GetParam().description));
}

// A key spanning several columns gives the range with an en dash, as in "Excel" over columns 2–3
// and "=" over 3–8. Single keys say one column.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyDescriptions,
    ::testing::Values(
        Place{"One", "1", "Цифра; строка 1, столбец 1"},
        Place{"Zero", "0", "Цифра; строка 4, столбец 1"},
        Place{"Plus", "+", "Сложение; строка 1, столбец 4"},
        Place{"SquareRoot", "sqrt", "Квадратный корень из числа; строка 1, столбец 9"},
        Place{"SpreadsheetOverTwoColumns", "Excel",
              "Вычисляет выражение в электронной таблице; строка 6, столбцы 2–3"},
        Place{"EqualsOverSixColumns", "=", "Выполняет выбранную операцию; строка 7, столбцы 3–8"},
        Place{"Exit", "Exit", "Закрывает калькулятор; строка 7, столбец 9"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every description in the key table must stay within 45 UTF-16 units. It is decoded from UTF-8
// first, so a Cyrillic letter counts once, not as its two bytes.
TEST_F(Keyboard, NoDescriptionIsLong) {
  for (auto* key : form->findChildren<TSpeedButton*>()) {
    const KeyRow* row = KeyNamed(key->objectName().toLatin1().constData());
    ASSERT_NE(row, nullptr);
    EXPECT_LE(QString::fromUtf8(row->description).size(), 45) << row->description;
  }
}

// The display's areas, as a reader asks for them one character at a time: where the line edit
// itself would put the caret, for a text with kerned letters and a character of two halves.
TEST_F(Keyboard, CharacterAreasMatchWhereTheCaretGoes) {
  // For carets at 0, 5 and the end, each character's accessible rectangle must start within one
  // pixel of the caret's global x, as the line edit reports it with the caret at that offset. The
  // caret is put back and events processed before each measurement, so the reader always measures
  // from the caret under test.
  QAccessibleTextInterface* text = Accessible(display)->textInterface();
  ASSERT_NE(text, nullptr);
  const QString shown =
      QStringLiteral("AVATAR To 1,5e3 ") + QString::fromUcs4(U"\U0001D400") + QStringLiteral("Wa");
  display->setText(shown);
  for (int caret : {0, 5, static_cast<int>(shown.size())}) {
    display->setCursorPosition(caret);
    QCoreApplication::processEvents();  // the caret the reader measures from is asked anew
    for (int offset = 0; offset <= shown.size(); ++offset) {
      // The offset between the two halves of U+1D400 is skipped, since a caret cannot sit inside
      // one character.
      if (offset < shown.size() && shown.at(offset).isLowSurrogate()) continue;
      display->setCursorPosition(offset);
      const int x_here =
          display->mapToGlobal(display->inputMethodQuery(Qt::ImCursorRectangle).toRect().topLeft())
              .x();
      display->setCursorPosition(caret);
      QCoreApplication::processEvents();
      SCOPED_TRACE("offset " + std::to_string(offset) + " caret " + std::to_string(caret));
      EXPECT_NEAR(text->characterRect(offset).x(), x_here, 1);
    }
  }
}

// A hang guard, not a timing: the whole range of a long display, as GetRangeExtents asks it.
TEST_F(Keyboard, EveryCharacterOfALongDisplayIsMeasured) {
  // 20000 digits cycling 0 to 9 make a line far wider than the display.
  QString digits;
  for (int i = 0; i < 20000; ++i) digits += QChar(u'0' + i % 10);
  display->setText(digits);
  QAccessibleTextInterface* text = Accessible(display)->textInterface();
  QRect area = text->characterRect(0);
  // The union of all character rectangles must exceed 100000 pixels, which is five per character
  // on average, and must end where the last character ends. The test guards against the loop
  // hanging on a long text.
  for (int i = 1; i < digits.size(); ++i) area |= text->characterRect(i);
  EXPECT_GT(area.width(), 20000 * 5);
  EXPECT_EQ(text->characterRect(digits.size() - 1).right(), area.right());
}

// Two scripts must each open a modal box. Clicking "About" gives a Dialog. "'7/' [pars]" asks for
// a formula TwoFormulas does not know and gives an AlertMessage with the error caption. Both run
// through a timer queued before the click, because the click blocks in the box's event loop.
TEST_F(Keyboard, FailuresAlertAndAboutInforms) {
  struct Box {
    const char* script;
    QAccessible::Role role;
    QString caption;
  };
  for (const Box& expected :
       {Box{"[About]", QAccessible::Dialog, QStringLiteral("О программе")},
        Box{"'7/' [pars]", QAccessible::AlertMessage, QStringLiteral("Ошибка в расчёте")}}) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      QAccessibleInterface* iface = Accessible(box);
      EXPECT_EQ(iface->role(), expected.role);
      EXPECT_TRUE(iface->state().modal);
      EXPECT_EQ(iface->text(QAccessible::Name), expected.caption);
      // The text is the box's label and is read with it; said again it would be said twice.
      EXPECT_FALSE(iface->text(QAccessible::Description).contains(box->text().left(8)));
      seen = true;
      box->accept();
    });
    Run(expected.script);
    EXPECT_TRUE(seen) << expected.script;
    EXPECT_TRUE(Announcements(form.get()).isEmpty()) << "the box was the outcome";
    // A window manager activates the window again; the offscreen platform needs telling.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
}

// On a window in its normal state the window menu must announce itself once and open with Move
// active, since Restore is the entry before it. Menu-item children, with separators skipped, must
// carry the six names in order, and descriptions of the form "menu item, n of 6". Only the active
// entry may report focused.
TEST_F(Keyboard, TheWindowMenuOpensOnItsFirstEntryAndSaysWhereEachIs) {
  auto* bar = form->findChild<widgets::TGradientCaption*>(QStringLiteral("GradientCaption1"));
  ASSERT_NE(bar, nullptr);
  bar->ShowWindowMenu();
  QMenu* menu = bar->WindowMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }));
  EXPECT_EQ(Announcements(form.get()), QStringList{QStringLiteral("Меню окна")});
  ASSERT_NE(menu->activeAction(), nullptr);
  EXPECT_EQ(menu->activeAction()->objectName(), QStringLiteral("MoveAction"))
      << "the first entry the window's state allows";
  QAccessibleInterface* iface = Accessible(menu);
  ASSERT_NE(iface, nullptr);
  QStringList names, descriptions;
  for (int i = 0; i < iface->childCount(); ++i) {
    QAccessibleInterface* entry = iface->child(i);
    if (entry->role() != QAccessible::MenuItem) continue;
    names << entry->text(QAccessible::Name);
    descriptions << entry->text(QAccessible::Description);
    EXPECT_EQ(entry->state().focused, menu->activeAction() == entry->object());
  }
  EXPECT_EQ(names, (QStringList{"Восстановить", "Переместить", "Размер", "Свернуть", "Развернуть",
                                "Закрыть"}));
  EXPECT_EQ(descriptions.at(1), QStringLiteral("пункт меню, 2 из 6"));
  EXPECT_EQ(descriptions.at(5), QStringLiteral("пункт меню, 6 из 6"));
  // The Alt of Alt+Space may come late; it does not close the menu.
  QTest::keyClick(menu, Qt::Key_Alt);
  EXPECT_TRUE(menu->isVisible());
  menu->hide();
}

// The adjuster is started directly, and keys go to the form. A Move ended with Return and a Size
// ended with Escape must leave exactly four announcements in this order: Move's instructions,
// moved, Size's instructions, size unchanged.
TEST_F(Keyboard, MoveAndSizeSayWhatTheArrowsDoAndHowTheyEnd) {
  auto* bar = form->findChild<widgets::TGradientCaption*>(QStringLiteral("GradientCaption1"));
  ASSERT_NE(bar, nullptr);
  widgets::TKeyboardWindowAdjuster* adjuster = bar->KeyboardAdjuster();
  adjuster->Start(widgets::TKeyboardWindowAdjuster::Mode::Move);
  QTest::keyClick(form.get(), Qt::Key_Right);
  QTest::keyClick(form.get(), Qt::Key_Return);
  adjuster->Start(widgets::TKeyboardWindowAdjuster::Mode::Size);
  QTest::keyClick(form.get(), Qt::Key_Escape);
  const QStringList said = Announcements(form.get());
  ASSERT_EQ(said.size(), 4);
  EXPECT_TRUE(said[0].startsWith(QStringLiteral("Перемещение окна: стрелки двигают окно")));
  EXPECT_EQ(said[1], QStringLiteral("Окно перемещено"));
  EXPECT_TRUE(said[2].startsWith(QStringLiteral("Размер окна: первая стрелка выбирает край")));
  EXPECT_EQ(said[3], QStringLiteral("Размер не изменён"));
}

// The dialogs are never shown. The role, the modal state and the name must follow from the title
// and the application modality alone.
TEST_F(Keyboard, InputAndWaitBoxesAreModalDialogs) {
  QInputDialog input(form.get());
  QProgressDialog wait(form.get());
  for (QDialog* dialog : {static_cast<QDialog*>(&input), static_cast<QDialog*>(&wait)}) {
    SCOPED_TRACE(dialog->metaObject()->className());
    dialog->setWindowTitle(QStringLiteral("Excel"));
    dialog->setWindowModality(Qt::ApplicationModal);
    QAccessibleInterface* iface = Accessible(dialog);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Dialog);
    EXPECT_TRUE(iface->state().modal);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Excel"));
  }
}

// ---- start-up ----

TEST(QtTranslations, QtsOwnTextsAreRussianUnderARussianLocale) {
  // The failure message names the package that provides Qt's own translations when installing them
  // fails.
  ASSERT_TRUE(InstallQtTranslations(*qApp, QLocale(QLocale::Russian, QLocale::Russia)))
      << "qt6-translations-l10n is missing";
  QLineEdit edit;
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) texts << action->text().remove(QLatin1Char('&'));
  }
  // A line edit's standard context menu, with '&' marks removed, must contain the Russian word for
  // Paste, and Qt's platform-theme "Cancel" must be translated.
  EXPECT_TRUE(texts.join(QLatin1Char(' ')).contains(QStringLiteral("Вставить")))
      << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
  // Every translator parented to the application is removed and deleted, so later tests in the
  // process see untranslated texts.
  for (auto* translator : qApp->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
}

// exit_status empty means the program should go on to start in the given state. A value means it
// should exit with that status: 0 for help or version, 2 for an unknown option, a stray argument
// or two conflicting states. The state is checked only when there is no exit status.
struct StartRow {
  const char* name;
  QStringList arguments;
  StartState state;
  std::optional<int> exit_status;
};

void PrintTo(const StartRow& row, std::ostream* os) { *os << row.name; }

class CommandLines : public ::testing::TestWithParam<StartRow> {};

TEST_P(CommandLines, ReadAsTheManualSays) {
  const StartRow& row = GetParam();
  // The program name is prepended as the first argument, as it would arrive on a real command
  // line.
  const CommandLine line = ParseCommandLine(QStringList{QStringLiteral("zerdan")} + row.arguments);
  EXPECT_EQ(line.exit_status, row.exit_status);
  if (!row.exit_status) {
    EXPECT_EQ(line.start_state, row.state);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLines,
    ::testing::Values(StartRow{"None", {}, StartState::Normal, std::nullopt},
                      StartRow{"Maximized", {"--maximized"}, StartState::Maximized, std::nullopt},
                      StartRow{"Minimized", {"--minimized"}, StartState::Minimized, std::nullopt},
                      StartRow{"Help", {"--help"}, StartState::Normal, 0},
                      StartRow{"Version", {"--version"}, StartState::Normal, 0},
                      StartRow{"UnknownOption", {"--frobnicate"}, StartState::Normal, 2},
                      StartRow{"StrayArgument", {"file.txt"}, StartState::Normal, 2},
                      StartRow{
                          "BothStates", {"--maximized", "--minimized"}, StartState::Normal, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// For each start state a fresh form with an empty evaluator is shown through ShowAtStart. Once
// visible, its maximised and minimised flags must each be true exactly for the state that asks for
// them. The form is destroyed at the end of each pass.
TEST(StartState, WindowOpensAsAsked) {
  for (StartState state : {StartState::Normal, StartState::Maximized, StartState::Minimized}) {
    TForm1 form({}, nullptr);
    ShowAtStart(form, state);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.isVisible(); }));
    EXPECT_EQ(form.isMaximized(), state == StartState::Maximized);
    EXPECT_EQ(form.isMinimized(), state == StartState::Minimized);
  }
}

}  // namespace
}  // namespace zerdan::app
