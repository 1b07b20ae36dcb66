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
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "app/main_window.h"
#include "app/startup.h"
#include "tests/support/separator_scope.h"
#include "widgets/speed_button.h"

namespace zerdan::app {
namespace {

using widgets::TSpeedButton;
using zerdan::testing::SeparatorScope;

Number TwoFormulas(std::string_view formula) {
  if (formula == "2+2") return 4;
  if (formula == "1/4") return 0.25L;
  throw std::runtime_error("bad formula");
}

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

  TSpeedButton* Key(const QString& caption) const {
    for (auto* key : form->findChildren<TSpeedButton*>()) {
      if (key->text() == caption) return key;
    }
    return nullptr;
  }

  // Blank-separated steps: 'text' is typed, [caption] clicks a key with the mouse, and anything
  // else names a key of the keyboard sent to whatever has the focus.
  void Run(const std::string& script) {
    for (const QString& step :
         QString::fromStdString(script).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      QWidget* target = QApplication::focusWidget();
      ASSERT_NE(target, nullptr) << "no focus before " << step.toStdString();
      if (step.size() > 2 && step.startsWith(QLatin1Char('\''))) {
        QTest::keyClicks(target, step.mid(1, step.size() - 2));
      } else if (step.size() > 2 && step.startsWith(QLatin1Char('['))) {
        TSpeedButton* key = Key(step.mid(1, step.size() - 2));
        ASSERT_NE(key, nullptr) << step.toStdString();
        QTest::mouseClick(key, Qt::LeftButton);
      } else {
        const auto [key, modifiers] = KeyOf(step);
        ASSERT_NE(key, Qt::Key_unknown) << step.toStdString();
        QTest::keyClick(target, key, modifiers);
      }
    }
  }

  static std::pair<Qt::Key, Qt::KeyboardModifiers> KeyOf(const QString& name) {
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
  const char* name;
  const char* script;
  const char* display;
  const char* focus;  // objectName of the focused widget afterwards
  int caret;          // where the display's caret is afterwards; -1: not looked at
};

void PrintTo(const Shortcut& row, std::ostream* os) { *os << row.name; }

class Shortcuts : public Keyboard, public ::testing::WithParamInterface<Shortcut> {};

TEST_P(Shortcuts, DoWhatTheManualSays) {
  SeparatorScope separator(',');
  const Shortcut& row = GetParam();
  Run(row.script);
  EXPECT_EQ(display->text().toStdString(), row.display);
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), row.focus);
  if (row.caret >= 0) {
    EXPECT_EQ(display->cursorPosition(), row.caret);
  }
}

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
  EXPECT_EQ(reached.size(), 56u);
  Run("Escape");
  EXPECT_FALSE(frame->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), display);
}

TEST_F(Keyboard, ClicksNeverTakeTheFocusFromTheDisplay) {
  for (auto* key : form->findChildren<TSpeedButton*>()) EXPECT_EQ(key->focusPolicy(), Qt::NoFocus);
  Run("[1] [+] [sqrt] [C]");
  EXPECT_EQ(QApplication::focusWidget(), display);
}

TEST_F(Keyboard, EveryTooltipIsRussianAndTellsTheKeyboardWay) {
  for (auto* key : form->findChildren<TSpeedButton*>()) {
    const QString tip = key->toolTip();
    SCOPED_TRACE(key->objectName().toStdString());
    EXPECT_TRUE(tip.startsWith(key->accessibleDescription()));
    EXPECT_TRUE(tip.contains(QStringLiteral("F6")));
    EXPECT_TRUE(tip.contains(QStringLiteral("стрелки")));
  }
  EXPECT_TRUE(Key(QStringLiteral("="))->toolTip().contains(QStringLiteral("Enter на экране")));
  EXPECT_TRUE(Key(QStringLiteral("pars"))->toolTip().contains(QStringLiteral("Enter на экране")));
  EXPECT_TRUE(Key(QStringLiteral("C"))->toolTip().contains(QStringLiteral("Esc на экране")));
}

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
  return QAccessible::queryAccessibleInterface(object);
}

TEST_F(Keyboard, WindowIsAFrameUnderItsTitle) {
  QAccessibleInterface* window = Accessible(form.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Zerdan 3.0"));
}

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
      text->attributes(offset, &start, &end);
      EXPECT_EQ(start, 0);
      EXPECT_EQ(end, length);
    }
  }
  display->setText(QStringLiteral("2 + 3"));
  int start = 0, end = 0;
  EXPECT_EQ(text->textAtOffset(5, QAccessible::WordBoundary, &start, &end), QStringLiteral("3"));
  EXPECT_EQ(text->textAtOffset(1, QAccessible::WordBoundary, &start, &end), QStringLiteral("2 "));
  EXPECT_EQ(text->textAtOffset(5, QAccessible::SentenceBoundary, &start, &end),
            QStringLiteral("2 + 3"));
}

TEST_F(Keyboard, KeysTellTheDisplayWhatTheyDid) {
  QAccessibleInterface* iface = Accessible(display);
  Run("[4] [2]");
  EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("42"));
  EXPECT_EQ(iface->text(QAccessible::Description), QStringLiteral("42"));
  Run("[+]");
  EXPECT_TRUE(iface->text(QAccessible::Description).contains(QStringLiteral("плюс")));
  Run("'7'");
  EXPECT_EQ(iface->text(QAccessible::Description), display->accessibleDescription())
      << "typing speaks for itself";
}

TEST_F(Keyboard, TheFocusedKeyCarriesTheReportInTheKeypad) {
  Run("F6");
  TSpeedButton* one = Key(QStringLiteral("1"));
  const QString own = one->accessibleDescription();
  Run("Space");
  EXPECT_EQ(one->accessibleDescription(), QStringLiteral("1"));
  Run("Right");
  EXPECT_EQ(one->accessibleDescription(), own) << "its own description is back";
  Run("Right Right Space");  // two, three, then "+"
  EXPECT_TRUE(Key(QStringLiteral("+"))->accessibleDescription().contains(QStringLiteral("плюс")));
  Run("Escape");
  EXPECT_FALSE(
      Key(QStringLiteral("+"))->accessibleDescription().contains(QStringLiteral("Выбрана")));
}

TEST_F(Keyboard, MessageBoxesAreModalAlerts) {
  bool seen = false;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    QAccessibleInterface* iface = Accessible(box);
    EXPECT_EQ(iface->role(), QAccessible::AlertMessage);
    EXPECT_TRUE(iface->state().modal);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("О программе"));
    seen = true;
    box->accept();
  });
  Run("[About]");
  EXPECT_TRUE(seen);
}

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
  ASSERT_TRUE(InstallQtTranslations(*qApp, QLocale(QLocale::Russian, QLocale::Russia)))
      << "qt6-translations-l10n is missing";
  QLineEdit edit;
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) texts << action->text().remove(QLatin1Char('&'));
  }
  EXPECT_TRUE(texts.join(QLatin1Char(' ')).contains(QStringLiteral("Вставить")))
      << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
  for (auto* translator : qApp->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
}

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
