// The expression as the office's parser is given it.

#include "bridge/formula_text.h"

#include <gtest/gtest.h>

namespace zerdan::bridge {
namespace {

// `typed` is what the user enters; `given` is the exact string the office's parser must receive.
struct Row {
  const char* name;
  const char* typed;
  const char* given;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class FormulaText : public ::testing::TestWithParam<Row> {};

// The whole string is compared, so any change beyond the expected one fails the row.
TEST_P(FormulaText, IsGivenToTheOffice) {
  EXPECT_EQ(OfficeFormulaText(GetParam().typed), GetParam().given);
}

// Outside strings and braces, ";" becomes ",". Inside braces it separates rows and stays, so
// "INDEX({1,2;3,4};2;1)" gives "INDEX({1,2;3,4},2,1)". Double-quoted strings (with doubled
// quotes), quoted sheet names and an unterminated string are kept. A bare TRUE or FALSE, in any
// case, gains "()". It is left alone when a "(" follows (even after a space), inside braces, as
// part of a longer name, or after "!".
INSTANTIATE_TEST_SUITE_P(
    Texts, FormulaText,
    ::testing::Values(Row{"plain_arithmetic_unchanged", "1+2*3", "1+2*3"},
                      Row{"commas_unchanged", "SUM(1,2,3)", "SUM(1,2,3)"},
                      Row{"semicolons_separate_arguments", "DATE(2020;1;1)", "DATE(2020,1,1)"},
                      Row{"semicolon_in_array_separates_rows", "INDEX({1,2;3,4};2;1)",
                          "INDEX({1,2;3,4},2,1)"},
                      Row{"semicolon_in_string_kept", "LEN(\"a;b\";)", "LEN(\"a;b\",)"},
                      Row{"doubled_quote_in_string", "\"a\"\";TRUE\";1", "\"a\"\";TRUE\",1"},
                      Row{"quoted_sheet_name_kept", "'x;TRUE'!A1", "'x;TRUE'!A1"},
                      Row{"bare_true", "TRUE", "TRUE()"},
                      Row{"bare_false_lower_case", "=false", "=false()"},
                      Row{"true_in_parentheses", "(TRUE)", "(TRUE())"},
                      Row{"truth_passed_through", "IF(1<2,TRUE,FALSE)", "IF(1<2,TRUE(),FALSE())"},
                      Row{"function_call_kept", "TRUE ()", "TRUE ()"},
                      Row{"truth_in_array_kept", "{TRUE,FALSE}", "{TRUE,FALSE}"},
                      Row{"longer_names_kept", "TRUEX+XFALSE+TRUE1", "TRUEX+XFALSE+TRUE1"},
                      Row{"sheet_qualified_name_kept", "Sheet1!TRUE", "Sheet1!TRUE"},
                      Row{"unterminated_string_kept", "\"abc;", "\"abc;"}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zerdan::bridge
