// The office's answer as a Number, without an office.

#include "bridge/answer.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>
#include <optional>

#include "tests/support/separator_scope.h"

namespace zerdan::bridge {
namespace {

using Kind = OfficeAnswer::Kind;

// One case: the office's answer and the Number it must convert to, where `std::nullopt` means the
// conversion must fail.
struct Row {
  const char* name;
  OfficeAnswer answer;
  std::optional<Number> expected;
};

// Makes gtest name a failing parameter by its `name` rather than dumping the struct's bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Builds a Text answer from a string, with 0 in the number field.
OfficeAnswer Text(const char* text) { return {Kind::Text, 0, text}; }

class AnswerTest : public ::testing::TestWithParam<Row> {
 protected:
  // The program reads with "," (as under Russian settings); the user's locale is English, so the
  // two readings of a string can be told apart.
  zerdan::testing::SeparatorScope separator_{','};
};

TEST_P(AnswerTest, Converts) {
  const Row& row = GetParam();
  // English is passed as the user's locale, while the fixture sets "," as the program's separator.
  std::optional<Number> got = NumberOfAnswer(row.answer, QLocale(QLocale::English));
  // The result and the row must agree on whether there is a number at all before their values are
  // compared.
  ASSERT_EQ(got.has_value(), row.expected.has_value());
  if (got) {
    EXPECT_EQ(*got, *row.expected);
    // -0.0 == 0.0 compares true, so the sign is checked apart; without this,
    // negative_zero_stays_negative would pass even if the sign were lost.
    EXPECT_EQ(std::signbit(*got), std::signbit(*row.expected));
  }
}

// The largest finite double must pass through unchanged, while "1e400", beyond it, must fail.
constexpr double kMaxDouble = std::numeric_limits<double>::max();

// Truth true gives -1, not 1. "1,5e3" is expected to give 1500 through the second reading with the
// program's ",". "inf" is no number, and "" fails too.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerTest,
    ::testing::Values(
        Row{"number", {Kind::Value, 2.5, {}}, Number(2.5)},
        Row{"negative_zero_stays_negative", {Kind::Value, -0.0, {}}, Number(-0.0)},
        Row{"largest_double", {Kind::Value, kMaxDouble, {}}, Number(kMaxDouble)},
        Row{"truth_true_is_minus_one", {Kind::Truth, 1, {}}, Number(-1)},
        Row{"truth_false_is_zero", {Kind::Truth, 0, {}}, Number(0)},
        Row{"date_is_serial_day", {Kind::Date, 36526, {}}, Number(36526)},
        Row{"date_with_time_keeps_fraction", {Kind::Date, 36526.75, {}}, Number(36526.75)},
        Row{"empty_is_zero", {Kind::Empty, 0, {}}, Number(0)},
        Row{"error_fails", {Kind::Error, 7, {}}, std::nullopt},
        Row{"string_in_user_locale", Text("1.5"), Number(1.5)},
        Row{"string_with_group_separator", Text("1,234.5"), Number(1234.5)},
        Row{"string_with_blanks", Text(" 42 "), Number(42)},
        Row{"string_read_again_with_program_separator", Text("1,5e3"), Number(1500)},
        Row{"string_only_program_can_read", Text("2,"), Number(2)},
        Row{"string_overflowing_double_fails", Text("1e400"), std::nullopt},
        Row{"string_no_number", Text("abc"), std::nullopt},
        Row{"empty_string", Text(""), std::nullopt},
        Row{"string_infinity_not_a_number", Text("inf"), std::nullopt}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zerdan::bridge
