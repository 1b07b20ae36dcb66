// The formula key with the real parser behind it, played as keystroke scripts.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/calculator.h"
#include "parser/parser.h"
#include "tests/support/key_script.h"
#include "tests/support/separator_scope.h"

namespace zerdan {
namespace {

// The one message a failing row must produce, compared whole with the single message the script
// leaves behind.
const Message kFormulaError{"Неправильное выражение!", "Ошибка в расчёте", MessageIcon::Error};

// One scripted case: the decimal separator set for the run, the keystroke script, the display text
// expected afterwards, and whether the formula error must be shown.
struct FormulaKeyRow {
  const char* name;
  char separator;
  const char* script;
  const char* display;
  bool error;
};

// Test listings show only the row name.
void PrintTo(const FormulaKeyRow& row, std::ostream* os) { *os << row.name; }

class FormulaKey : public ::testing::TestWithParam<FormulaKeyRow> {};

TEST_P(FormulaKey, EvaluatesTheDisplayAndLeavesTheRestAlone) {
  const FormulaKeyRow& row = GetParam();
  // Set before the calculator is built and held for the whole test, so the parser reads this row's
  // separator during the script.
  testing::SeparatorScope separator(row.separator);
  // The calculator gets the real parser as its formula evaluator.
  Calculator calculator([](std::string_view text) { return EvaluateFormula(text); });
  const auto outcome = testing::RunScript(calculator, row.script);
  EXPECT_EQ(outcome.display, row.display) << row.name;
  if (row.error) {
    // ASSERT stops the test here, so the element below is never read from an empty list.
    ASSERT_EQ(outcome.messages.size(), 1u) << row.name;
    EXPECT_EQ(outcome.messages[0], kFormulaError) << row.name;
  } else {
    EXPECT_TRUE(outcome.messages.empty()) << row.name;
  }
}

// In failing rows the display still holds the formula as typed.
const FormulaKeyRow kRows[] = {
    {"Sum", '.', "‹2+2› pars", "4", false},
    {"IncompleteFormulaKeepsTheDisplay", '.', "‹2+› pars", "2+", true},
    {"EmptyDisplay", '.', "pars", "", true},
    {"Unbalanced", '.', "‹(((((› pars", "(((((", true},
    {"CommaSeparator", ',', "‹1,5*2› pars", "3", false},
    {"PointAlsoReadsWithCommaSeparator", ',', "‹1.5*2› pars", "3", false},
    {"ResultWrittenWithTheSeparator", ',', "‹1/4› pars", "0,25", false},
    {"ResultTravelsAsTheShownText", '.', "‹PI› pars * 2 =", "6.28318530717958", false},
    {"OperationPendingAcrossTheKey", '.', "5 + ‹2*3› pars =", "11", false},
    {"MemoryUntouched", '.', "‹7› M ‹2+2› pars M+", "7", false},
    {"ArccosOfMinusOneIsPi", '.', "‹ARCCOS(-1)› pars", "3.14159265358979", false},
    {"OverflowTrap", '.', "‹1E3000*1E3000› pars", "1E3000*1E3000", true},
    {"DivisionByZero", '.', "‹1/0› pars", "1/0", true},
};
// Test names are the row names, so each must be a unique valid identifier.
INSTANTIATE_TEST_SUITE_P(Rows, FormulaKey, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zerdan
