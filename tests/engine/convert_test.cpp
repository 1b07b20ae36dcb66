/*
 * Tests the conversion between Number and text under a switchable decimal separator. TextOfValue
 * writes at most fifteen significant digits in fixed or E notation, and TextToNumber reads
 * strictly. ReadsAsNumber and ValueOfText agree on which texts convert, and ValueOfText throws
 * EConvertError quoting the text. Table texts use ',' for the separator, WithSeparator swaps in
 * the separator under test, and a SeparatorScope sets that separator while a test body runs. A
 * randomized property test writes values, reads them back and checks each text against a reference
 * built from printf's eighteen digits.
 */
#include "engine/convert.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <tuple>

#include "engine/decimal_separator.h"
#include "engine/errors.h"
#include "engine/number.h"
#include "tests/support/separator_scope.h"

namespace zerdan {
namespace {

using zerdan::testing::SeparatorScope;

// Writes "," in a table's text as the separator under test.
std::string WithSeparator(std::string text, char sep) {
  for (char& c : text) {
    if (c == ',') c = sep;
  }
  return text;
}

// Reads text that must convert; on failure the test is marked failed and the returned value stays
// 0.
Number Read(std::string_view text) {
  Number v = 0;
  EXPECT_TRUE(TextToNumber(text, v)) << "'" << text << "' should read";
  return v;
}

// Builds a Number from raw parts: the first eight bytes get the significand and the next two the
// sign-and-exponent word. This makes bit patterns such as pseudo-infinities and unnormals that
// arithmetic would not produce.
Number FromBits(std::uint64_t significand, std::uint16_t sign_exponent) {
  Number x = 0;
  std::memcpy(&x, &significand, 8);
  std::memcpy(reinterpret_cast<char*>(&x) + 8, &sign_exponent, 2);
  return x;
}

struct WriteRow {
  const char* name;
  Number value;
  const char* text;  // with "," standing for the separator
};

// gtest prints parameters through this overload, so failure messages and generated names show only
// the row name.
void PrintTo(const WriteRow& row, std::ostream* os) { *os << row.name; }

// Fixed notation covers values from 0,0001 up to just below 1E15; everything else goes to E
// notation. Denormals write as 0, NaN loses its sign, and non-canonical bit patterns still map to
// INF, -INF or NAN.
const WriteRow kWriteRows[] = {
    {"Zero", 0.0L, "0"},
    {"NegativeZero", -0.0L, "0"},
    {"One", 1.0L, "1"},
    {"NegativeFraction", -2.5L, "-2,5"},
    {"OneThird", 1.0L / 3, "0,333333333333333"},
    {"TwoThirdsRoundsUp", 2.0L / 3, "0,666666666666667"},
    {"Fraction", 1234.5L, "1234,5"},
    {"LargestFixed", 999999999999999.0L, "999999999999999"},
    {"1E15GoesScientific", 1e15L, "1E15"},
    {"RoundingCarriesInto1E15", 999999999999999.5L, "1E15"},
    {"EighteenDigits", 123456789012345678.0L, "1,23456789012346E17"},
    {"SmallestFixed", 0.0001L, "0,0001"},
    {"SmallFixed", 0.000123L, "0,000123"},
    {"BelowOneTenThousandthGoesScientific", 0.00001L, "1E-5"},
    {"ScientificFraction", 1.5e-7L, "1,5E-7"},
    {"NegativeScientific", -1e-20L, "-1E-20"},
    {"LargePower", 1e100L, "1E100"},
    {"IntegerWithTrailingZeros", 1200.0L, "1200"},
    {"FifteenSignificantDigits", 0.123456789012345L, "0,123456789012345"},
    {"SixteenthDigit5RoundsUp", 1.0000000000000050001L, "1,00000000000001"},
    {"SixteenthDigit4RoundsDown", 1.0000000000000049L, "1"},
    {"LargestValue", std::numeric_limits<Number>::max(), "1,18973149535723E4932"},
    {"SmallestNormal", std::numeric_limits<Number>::min(), "3,36210314311209E-4932"},
    {"Denormal", std::numeric_limits<Number>::denorm_min(), "0"},
    {"Infinity", std::numeric_limits<Number>::infinity(), "INF"},
    {"NegativeInfinity", -std::numeric_limits<Number>::infinity(), "-INF"},
    {"QuietNan", std::numeric_limits<Number>::quiet_NaN(), "NAN"},
    {"NegativeNan", -std::numeric_limits<Number>::quiet_NaN(), "NAN"},
    {"PseudoInfinity", FromBits(0, 0x7FFF), "INF"},
    {"NegativePseudoInfinity", FromBits(0x1234, 0xFFFF), "-INF"},
    {"Unnormal", FromBits(0x4000000000000000ULL, 0x3FFF), "NAN"},
};

// Each row once per separator, named after both.
template <typename Row>
std::string RowAndSeparator(const ::testing::TestParamInfo<std::tuple<Row, char>>& info) {
  // Test names get a _Comma or _Point suffix so each row appears once for each separator.
  return std::string(std::get<0>(info.param).name) +
         (std::get<1>(info.param) == ',' ? "_Comma" : "_Point");
}

const auto kBothSeparators = ::testing::Values(',', '.');

class TextOfValueWrites : public ::testing::TestWithParam<std::tuple<WriteRow, char>> {};

TEST_P(TextOfValueWrites, TheResultFormat) {
  const auto& [row, sep] = GetParam();
  SeparatorScope scope(sep);
  // The expected text is rewritten into the active separator, so one table serves both runs.
  EXPECT_EQ(TextOfValue(row.value), WithSeparator(row.text, sep)) << row.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, TextOfValueWrites,
                         ::testing::Combine(::testing::ValuesIn(kWriteRows), kBothSeparators),
                         RowAndSeparator<WriteRow>);

class TextOfValueTable : public ::testing::TestWithParam<char> {};

TEST_P(TextOfValueTable, SumOfTenthsReadFromTextShowsExactly) {
  const char sep = GetParam();
  SeparatorScope scope(sep);
  // The rounding error of the binary sum lies beyond the fifteen digits written, so the text shows
  // the decimal 0,3.
  const Number sum = Read(WithSeparator("0,1", sep)) + Read(WithSeparator("0,2", sep));
  EXPECT_EQ(TextOfValue(sum), WithSeparator("0,3", sep));
}

struct ReadRow {
  const char* name;
  const char* text;  // with "," standing for the separator
  bool reads;
  Number value;
  bool negative = false;
};

void PrintTo(const ReadRow& row, std::ostream* os) { *os << row.name; }

// Blanks around the number are accepted but tabs and no-break spaces are not. An exponent mark
// without digits reads as if absent, underflow reads as zero, and overflow or INF/NAN fails.
const ReadRow kReadRows[] = {
    {"LoneSeparator", ",", true, 0.0L},
    {"SignedLoneSeparator", "-,", true, 0.0L, true},
    {"MinusZero", "-0", true, 0.0L, true},
    {"TrailingSeparator", "5,", true, 5.0L},
    {"LeadingSeparator", ",5", true, 0.5L},
    {"BlanksAround", " 12 ", true, 12.0L},
    {"LeadingBlanks", "   7", true, 7.0L},
    {"PlusSign", "+7", true, 7.0L},
    {"LeadingZeros", "007", true, 7.0L},
    {"LowerCaseExponent", "1e3", true, 1000.0L},
    {"UpperCaseExponent", "1E3", true, 1000.0L},
    {"ExponentMarkAlone", "1e", true, 1.0L},
    {"ExponentPlusWithoutDigits", "1e+", true, 1.0L},
    {"ExponentMinusWithoutDigits", "1e-", true, 1.0L},
    {"FractionWithNegativeExponent", "2,5e-3", true, 0.0025L},
    {"Fraction", "123,456", true, 123.456L},
    {"OneTenth", "0,1", true, 0.1L},
    {"ExponentWithLeadingZeros", "1e0000000000003", true, 1000.0L},
    {"UnderflowsToZero", "1e-4999", true, 0.0L},
    {"LargestExactPowerOfTen", "1e27", true, 1e27L},
    {"EighteenDigitsScaledDown", "-123456789012345678e-10", true, -12345678.9012345678L, true},
    {"Empty", "", false, 0},
    {"BlankOnly", " ", false, 0},
    {"NoDigitBeforeExponent", "e5", false, 0},
    {"PlusAlone", "+", false, 0},
    {"MinusAlone", "-", false, 0},
    {"TwoSigns", "--5", false, 0},
    {"BlankAfterSign", "- 5", false, 0},
    {"BlankBetweenDigits", "1 000", false, 0},
    {"TwoSeparators", "1,2,3", false, 0},
    {"LeadingTab", "\t1", false, 0},
    {"TrailingTab", "1\t", false, 0},
    {"Infinity", "INF", false, 0},
    {"NotANumber", "NAN", false, 0},
    {"FarBeyondTheRange", "1e4999", false, 0},
    {"JustBeyondTheRange", "1e4933", false, 0},
    {"ExponentBeyondTheRange", "1e5000", false, 0},
    {"TrailingLetter", "1x", false, 0},
    {"TrailingNoBreakSpace", "1\xC2\xA0", false, 0},
    {"ArabicIndicDigit", "\xD9\xA1", false, 0},
};

class TextToNumberReads : public ::testing::TestWithParam<std::tuple<ReadRow, char>> {};

TEST_P(TextToNumberReads, ExactlyTheDecimalForm) {
  const auto& [row, sep] = GetParam();
  SeparatorScope scope(sep);
  const std::string text = WithSeparator(row.text, sep);
  // The odd start value makes a success that leaves v unwritten show up as a mismatch.
  Number v = -123;
  const bool reads = TextToNumber(text, v);
  EXPECT_EQ(reads, row.reads) << "'" << text << "'";
  // Values are compared only when both sides agree the text reads; a disagreement was already
  // reported above.
  if (reads && row.reads) {
    EXPECT_EQ(v, row.value) << "'" << text << "'";
    // The sign is checked apart because EXPECT_EQ treats -0 and 0 as equal.
    EXPECT_EQ(std::signbit(v), row.negative) << "'" << text << "'";
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, TextToNumberReads,
                         ::testing::Combine(::testing::ValuesIn(kReadRows), kBothSeparators),
                         RowAndSeparator<ReadRow>);

TEST_P(TextOfValueTable, ExponentAt500ReadsAndWritesBack) {
  const char sep = GetParam();
  SeparatorScope scope(sep);
  // 1E500 lies well inside the range and writes back in E notation. 1e-4940 reads as a positive
  // denormal, which writes as 0 like the Denormal row.
  EXPECT_EQ(TextOfValue(Read("1e500")), "1E500");
  EXPECT_EQ(TextOfValue(Read("1e-4940")), "0");
  EXPECT_GT(Read("1e-4940"), 0.0L);
}

INSTANTIATE_TEST_SUITE_P(BothSeparators, TextOfValueTable, ::testing::Values(',', '.'),
                         [](const auto& info) {
                           return std::string(info.param == ',' ? "Comma" : "Point");
                         });

// Only the active separator is accepted; text using the other one fails in both directions.
TEST(TextToNumber, OtherSeparatorDoesNotRead) {
  Number v;
  {
    SeparatorScope scope('.');
    EXPECT_FALSE(TextToNumber("0,5", v));
    EXPECT_FALSE(TextToNumber("1,5", v));
  }
  {
    SeparatorScope scope(',');
    EXPECT_FALSE(TextToNumber("1.5", v));
  }
}

struct ReadsRow {
  const char* name;
  const char* text;
  bool reads;
};

void PrintTo(const ReadsRow& row, std::ostream* os) { *os << row.name; }

class ReadsAsNumberTable : public ::testing::TestWithParam<ReadsRow> {};

// Exactly what ValueOfText takes; the window decides on it what Enter presses.
TEST_P(ReadsAsNumberTable, AgreesWithValueOfText) {
  SeparatorScope scope(',');
  const ReadsRow& row = GetParam();
  EXPECT_EQ(ReadsAsNumber(row.text), row.reads);
  bool threw = false;
  // Any exception counts as not converting; the test only compares whether one was thrown.
  try {
    (void)ValueOfText(row.text);
  } catch (...) {
    threw = true;
  }
  EXPECT_EQ(!threw, row.reads);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadsAsNumberTable,
    ::testing::Values(ReadsRow{"Empty", "", true}, ReadsRow{"Integer", "42", true},
                      ReadsRow{"Negative", "-5", true}, ReadsRow{"Comma", "1,5", true},
                      ReadsRow{"Exponent", "1e3", true}, ReadsRow{"Blanks", " 7 ", true},
                      ReadsRow{"Formula", "2+3*4", false}, ReadsRow{"Point", "1.5", false},
                      ReadsRow{"Letters", "abc", false}, ReadsRow{"Parenthesis", "(2)", false},
                      ReadsRow{"TwoCommas", "1,2,3", false},
                      ReadsRow{"Overflow", "1e99999", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Five thousand nines exceed the largest Number, about 1,19E4932. Leading zeros add no magnitude,
// and six thousand zeros after the point give an underflow that reads as 0. No scope is set here,
// so the default point separator applies.
TEST(TextToNumber, DigitStringTooLongOverflows) {
  Number v;
  EXPECT_FALSE(TextToNumber(std::string(5000, '9'), v));
  EXPECT_TRUE(TextToNumber(std::string(5000, '0') + "1", v));
  EXPECT_EQ(v, 1.0L);
  EXPECT_TRUE(TextToNumber("0." + std::string(6000, '0') + "1", v));
  EXPECT_EQ(v, 0.0L);
}

TEST(TextToNumber, LeavesNoTrappedConditionRaised) {
  // These are the conditions a failed reading must not leave raised for later arithmetic to
  // report.
  constexpr int kTrapped = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
  Number v;
  EXPECT_FALSE(TextToNumber("1e4999", v));
  EXPECT_EQ(std::fetestexcept(kTrapped), 0);
  EXPECT_FALSE(TextToNumber(std::string(5000, '9') + "x", v));
  EXPECT_EQ(std::fetestexcept(kTrapped), 0);
  EXPECT_TRUE(TextToNumber("1e-4940", v));
  EXPECT_EQ(std::fetestexcept(kTrapped), 0);
  // A condition raised before the reading does not make it fail.
  std::feraiseexcept(FE_OVERFLOW | FE_INVALID);
  EXPECT_TRUE(TextToNumber("2", v));
  EXPECT_EQ(v, 2.0L);
  // Clears the flags raised above so later tests start clean.
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(ValueOfText, EmptyIsZero) {
  SeparatorScope scope(',');
  EXPECT_EQ(ValueOfText(""), 0.0L);
  EXPECT_FALSE(std::signbit(ValueOfText("")));
  EXPECT_EQ(ValueOfText(" 1,5 "), 1.5L);
}

struct BadTextRow {
  const char* name;
  const char* text;
  const char* message;
};

void PrintTo(const BadTextRow& row, std::ostream* os) { *os << row.name; }

class ValueOfBadText : public ::testing::TestWithParam<BadTextRow> {};

TEST_P(ValueOfBadText, NamesTheText) {
  SeparatorScope scope(',');
  const BadTextRow& f = GetParam();
  try {
    ValueOfText(f.text);
    // Reached only if no exception was thrown; an exception of another type escapes and gtest
    // reports it.
    ADD_FAILURE() << "'" << f.text << "' should not convert";
  } catch (const EConvertError& e) {
    // The message quotes the text verbatim, blanks included, as the BlanksOnly and OtherSeparator
    // rows show.
    EXPECT_EQ(e.Message(), f.message);
    EXPECT_STREQ(e.what(), f.message);
  }
}

const BadTextRow kBadTexts[] = {
    {"BlanksOnly", "   ", "'   ' is not a valid floating point value"},
    {"Letters", "abc", "'abc' is not a valid floating point value"},
    {"OtherSeparator", " 1.5 ", "' 1.5 ' is not a valid floating point value"},
    {"Infinity", "INF", "'INF' is not a valid floating point value"},
};
INSTANTIATE_TEST_SUITE_P(Rows, ValueOfBadText, ::testing::ValuesIn(kBadTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// The text the rules give when the 18 candidate digits are exact; glibc prints those exactly.
std::string ReferenceText(Number x, char sep) {
  char buf[64];
  // With %.17Le the buffer holds one digit, a point, seventeen digits, then 'e' and the signed
  // exponent at index 20, giving eighteen candidate digits.
  std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(x));
  std::string digits;
  digits += buf[0];
  digits.append(buf + 2, 17);
  // d is the count of digits before the point, so 1234,5 (exponent 3) gives d = 4.
  int d = std::atoi(buf + 20) + 1;
  std::uint64_t m = std::stoull(digits.substr(0, 15));
  // The sixteenth digit rounds half up on the first fifteen. If this carries to 10^15, one digit
  // is dropped and d grows. Example: 999999999999999,5 has d = 15, carries to d = 16, and writes
  // as 1E15.
  if (digits[15] >= '5') {
    if (++m == 1000000000000000ULL) {
      m /= 10;
      ++d;
    }
  }
  std::string s = std::to_string(m);
  while (s.back() == '0') s.pop_back();
  std::string out = std::signbit(x) ? "-" : "";
  const int n = static_cast<int>(s.size());
  // Fixed notation is used for d from -3 to 15. For 0,0001 the exponent is -4, so d = -3 and the
  // text is "0," + "000" + "1". 0,00001 gives d = -4 and becomes 1E-5.
  if (d >= -3 && d <= 15) {
    if (d <= 0) {
      out += "0";
      out += sep;
      out += std::string(static_cast<std::size_t>(-d), '0') + s;
    } else if (n <= d) {
      out += s + std::string(static_cast<std::size_t>(d - n), '0');
    } else {
      out += s.substr(0, static_cast<std::size_t>(d)) + sep + s.substr(static_cast<std::size_t>(d));
    }
  } else {
    out += s.substr(0, 1);
    if (n > 1) out += sep + s.substr(1);
    out += "E" + std::to_string(d - 1);
  }
  return out;
}

// Random normal values across the exponent range, away from its two ends.
class RandomValues {
 public:
  explicit RandomValues(unsigned seed) : rng_(seed) {}
  Number Next() {
    // Setting the top significand bit and keeping the exponent 64 steps from both ends yields only
    // normal values. Sums, reciprocals and products in the checks then stay away from overflow and
    // denormals.
    const std::uint64_t significand = rng_() | 0x8000000000000000ULL;
    std::uniform_int_distribution<int> exponent(1 + 64, 0x7FFE - 64);
    const auto sign = static_cast<std::uint16_t>((rng_() & 1) << 15);
    return FromBits(significand, static_cast<std::uint16_t>(sign | exponent(rng_)));
  }

 private:
  std::mt19937_64 rng_;
};

// Counts digits of the mantissa part only, skipping leading zeros but keeping inner and trailing
// ones, so "1200" counts 4 and "0,000123" counts 3.
int SignificantDigits(const std::string& text) {
  int count = 0;
  bool leading = true;
  for (char c : text) {
    if (c == 'E') break;
    if (c < '0' || c > '9') continue;
    if (leading && c == '0') continue;
    leading = false;
    ++count;
  }
  return count;
}

TEST(TextOfValueProperty, WritesReadsAndWritesTheSameText) {
  for (char sep : {',', '.'}) {
    SeparatorScope scope(sep);
    // Fixed seeds make every run test the same values.
    RandomValues values(sep == ',' ? 20261215u : 7u);
    int compared = 0;
    for (int i = 0; i < 200000; ++i) {
      const Number x = values.Next();
      const std::string text = TextOfValue(x);
      ASSERT_LE(text.size(), kMaxTextOfValue) << text;
      ASSERT_LE(SignificantDigits(text), 15) << text;
      Number back;
      ASSERT_TRUE(TextToNumber(text, back)) << text;
      // Fifteen digits round with an error of at most half a unit in the fifteenth digit, at most
      // 5E-15 of the value. The tolerance adds a small margin for reading.
      ASSERT_LE(std::fabs(back - x), 5.0000001e-15L * std::fabs(x)) << text;
      ASSERT_EQ(TextOfValue(back), text);

      // Against the exact digits, wherever an error in the last candidate digit cannot matter.
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(x));
      const std::string tail(buf + 16, 3);  // candidate digits 16 to 18
      // Only when digits 16 to 18 read 499 or 500 can a one-unit error in the eighteenth digit
      // flip the rounding of the sixteenth.
      if (tail != "499" && tail != "500") {
        ASSERT_EQ(text, ReferenceText(x, sep)) << buf;
        ++compared;
      }
    }
    // At most a thousand of the 200000 values may be skipped, so the exact comparison really
    // covers almost all of them.
    EXPECT_GT(compared, 199000);
  }
}

TEST(DecimalSeparator, IsPointByDefaultAndFollowsTheSetting) {
  // Holds only while no SeparatorScope is active.
  EXPECT_EQ(DecimalSeparator(), '.');
  SeparatorScope scope(',');
  EXPECT_EQ(DecimalSeparator(), ',');
  EXPECT_EQ(TextOfValue(0.5L), "0,5");
}

}  // namespace
}  // namespace zerdan
