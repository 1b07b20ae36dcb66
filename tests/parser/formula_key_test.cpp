// The formula key with the real parser behind it, played as keystroke scripts.
#include <gtest/gtest.h>

#include "engine/calculator.h"
#include "engine/decimal_separator.h"
#include "parser/parser.h"
#include "tests/engine/keystroke_script.h"

namespace zerdan {
namespace {

const Message kFormulaError{"Неправильное выражение!", "Ошибка в расчёте", MessageIcon::Error};

struct FormulaKeyRow {
  const char* name;
  char separator;
  const char* script;
  const char* display;
  bool error;
};

TEST(FormulaKey, EvaluatesTheDisplayAndLeavesTheRestAlone) {
  const FormulaKeyRow rows[] = {
      {"sum", '.', "‹2+2› pars", "4", false},
      {"incomplete formula keeps the display", '.', "‹2+› pars", "2+", true},
      {"empty display", '.', "pars", "", true},
      {"unbalanced", '.', "‹(((((› pars", "(((((", true},
      {"comma separator", ',', "‹1,5*2› pars", "3", false},
      {"point also reads with comma separator", ',', "‹1.5*2› pars", "3", false},
      {"result written with the separator", ',', "‹1/4› pars", "0,25", false},
      {"result travels as the shown text", '.', "‹PI› pars * 2 =", "6.28318530717958", false},
      {"operation pending across the key", '.', "5 + ‹2*3› pars =", "11", false},
      {"memory untouched", '.', "‹7› M ‹2+2› pars M+", "7", false},
      {"arccos of -1 is pi", '.', "‹ARCCOS(-1)› pars", "3.14159265358979", false},
      {"overflow trap", '.', "‹1E3000*1E3000› pars", "1E3000*1E3000", true},
      {"division by zero", '.', "‹1/0› pars", "1/0", true},
  };
  for (const auto& row : rows) {
    SetDecimalSeparator(row.separator);
    Calculator calculator([](std::string_view text) { return EvaluateFormula(text); });
    const auto outcome = testing::RunScript(calculator, row.script);
    EXPECT_EQ(outcome.display, row.display) << row.name;
    if (row.error) {
      ASSERT_EQ(outcome.messages.size(), 1u) << row.name;
      EXPECT_EQ(outcome.messages[0], kFormulaError) << row.name;
    } else {
      EXPECT_TRUE(outcome.messages.empty()) << row.name;
    }
  }
  SetDecimalSeparator('.');
}

}  // namespace
}  // namespace zerdan
