/*
 * Checks the formula parser against a table of formulas, each run once for every decimal separator
 * it applies to. Results are compared bit for bit with values computed in the same floating-point
 * environment, or with the exact parser message or floating-point exception expected. Further
 * tests push nesting to its limit and far beyond, feed megabyte-long formulas, and probe the
 * TMathParser object's positions and normalised text. They also cover the integer and real power
 * routines and the global list of user functions, which the fixture resets after each test so no
 * entry leaks into the next.
 */
#include "parser/parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/decimal_separator.h"
#include "engine/errors.h"
#include "engine/fenv.h"
#include "tests/support/separator_scope.h"

namespace zerdan {
namespace {

using zerdan::testing::SeparatorScope;

// Expected values for PI and half of it, written in hex so no decimal rounding intervenes; kHalfPi
// has the same digits with an exponent one lower, so it is exactly half of kPi.
constexpr Number kPi = 0xC90FDAA22168C235p-62L;
constexpr Number kHalfPi = 0xC90FDAA22168C235p-63L;

// The same Number bit for bit: value, and the sign of a zero.
::testing::AssertionResult SameNumber(Number actual, Number expected) {
  // == alone treats 0 and -0 as equal; comparing signbit as well separates them, which
  // NegativeZeroLiteral relies on.
  if (actual == expected && std::signbit(actual) == std::signbit(expected)) {
    return ::testing::AssertionSuccess();
  }
  // The failure text prints each value with 21 significant digits and in hex, so even a one-bit
  // difference shows.
  char a[64], e[64];
  std::snprintf(a, sizeof a, "%.21Lg (%La)", actual, actual);
  std::snprintf(e, sizeof e, "%.21Lg (%La)", expected, expected);
  return ::testing::AssertionFailure() << "got " << a << ", expected " << e;
}

// Values the table expects that are themselves computed: computed the same way, in the
// program's floating-point environment, so they compare bit for bit.
Number InEnvironment(const std::function<Number()>& f) {
  // env is built before f runs, so f's arithmetic and the check of its result both happen inside
  // that environment.
  fp::Environment env;
  return fp::Checked(f());
}

// Which separators a row runs with: Dot only '.', Comma only ',', Both once with each.
enum class Sep { Dot, Comma, Both };

enum class Kind {
  Value,      // exactly this Number
  Finite,     // some finite Number at least this large in magnitude
  Message,    // EMathParserError with this text
  InvalidOp,  // floating-point conditions that leave the parser unconverted
  ZeroDivide,
  Overflow,
};

// value is a function, so computed expectations are evaluated at test time inside InEnvironment,
// not when the table is built. Only Value and Finite rows read value; only Message rows read
// message.
struct Row {
  const char* name;
  std::string formula;
  Sep sep;
  Kind kind;
  std::function<Number()> value;
  std::string_view message;
};

// Row builders, one per kind of outcome.
Row Gives(const char* name, std::string formula, Number v, Sep sep = Sep::Both) {
  // The constant is captured by copy, so every row carries its expectation as a function.
  return {name, std::move(formula), sep, Kind::Value, [v] { return v; }, {}};
}
// A value the test computes itself, the way the parser must.
Row GivesComputed(const char* name, std::string formula, std::function<Number()> f,
                  Sep sep = Sep::Both) {
  return {name, std::move(formula), sep, Kind::Value, std::move(f), {}};
}
// The magnitude travels in value and is compared with the absolute value of the result.
Row GivesFiniteAtLeast(const char* name, std::string formula, Number magnitude) {
  return {name, std::move(formula), Sep::Both, Kind::Finite, [magnitude] { return magnitude; }, {}};
}
Row FailsWith(const char* name, std::string formula, std::string_view message,
              Sep sep = Sep::Both) {
  return {name, std::move(formula), sep, Kind::Message, {}, message};
}
// Trap rows carry neither value nor message; the switch in the test checks only the exception
// type.
Row Traps(const char* name, std::string formula, Kind kind) {
  return {name, std::move(formula), Sep::Both, kind, {}, {}};
}

// Rows name the parser's own message constants, so they compare against whatever text the parser
// defines.
constexpr std::string_view kNoCramp = kParserErrorNoCramp;
constexpr std::string_view kSyntax = kParserErrorSyntax;
constexpr std::string_view kDivZero = kParserErrorDivideByZero;
constexpr std::string_view kInvalid = kParserErrorInvalidFloat;

// Every rule of the parser, one formula each; "," is the separator only where a row says so.
const std::vector<Row>& Table() {
  // Function-local static, built once on first call; Cases() keeps pointers into it. The rows fix
  // precedence: ^ sits on the level of * and / and groups left to right, so 2^3^2 is (2^3)^2 = 64
  // and 12/2^2 is 6^2 = 36. A sign after an operator is accepted only before a decimal number, and
  // any failure inside a divisor, even a syntax error, is reported as division by zero.
  static const std::vector<Row> rows = {
      FailsWith("Empty", "", kSyntax),
      FailsWith("BlanksOnly", "  \t ", kSyntax),
      FailsWith("LoneOpenBracket", "(", kNoCramp),
      FailsWith("FunctionMissingClose", "SIN(1", kNoCramp),
      FailsWith("BracketsCountButWrongOrder", ")(", kSyntax),
      FailsWith("EmptyBrackets", "()", kSyntax),
      Gives("Precedence", "2+3*4", 14),
      Gives("PowerOnProductLevel", "2*3^2", 36),
      Gives("PowerLeftToRight", "2^3^2", 64),
      Gives("QuotientThenPower", "12/2^2", 36),
      Gives("PowerThenQuotient", "3^2/3", 3),
      Gives("LeadingMinusBeforePower", "-2^2", -4),
      Gives("SignedOperand", "2*-3", -6),
      Gives("MinusMinus", "2--3", 5),
      Gives("MinusPlus", "2-+3", -1),
      Gives("PlusPlus", "2++3", 5),
      FailsWith("OperatorWithoutOperand", "2*/3", kSyntax),
      Gives("LeadingDoubleMinus", "--5", 5),
      FailsWith("LeadingTripleMinus", "---5", kSyntax),
      FailsWith("SignBeforeBracket", "2*-(3)", kSyntax),
      FailsWith("SignBeforeConstant", "2*-PI", kSyntax),
      FailsWith("SignBeforeConstantInBrackets", "(-PI)", kSyntax),
      FailsWith("SignBeforeConstantInArgument", "SIN(-PI)", kSyntax),
      GivesComputed("SignedArgument", "SIN(-1)", [] { return std::sin(fp::Pin(-1.0L)); }),
      Gives("LeadingMinusConstant", "-PI", -kPi),
      Gives("LeadingMinusHex", "-$FF", -255),
      FailsWith("SignBeforeHex", "2*-$FF", kSyntax),
      Gives("BlanksVanish", "1 2", 12),
      Gives("BlanksInsideName", "s i n ( 0 )", 0),
      Gives("ControlCharactersVanish", "1\t+\n2\r", 3),
      Gives("LowerCase", "sin(pi/2)", 1),
      Gives("LonePoint", ".", 0),
      Gives("TrailingPoint", "5.", 5),
      Gives("LeadingPoint", ".5", 0.5),
      Gives("SignedLeadingPoint", "+.5", 0.5),
      Gives("PointBeforeExponent", "1.E3", 1000),
      Gives("SignedExponent", "1E+3", 1000),
      Gives("LowerCaseExponent", "1e3", 1000),
      FailsWith("ExponentWithoutDigits", "1E", kSyntax),
      FailsWith("TwoPoints", "1.5.2", kSyntax),
      Gives("CommaIsPoint", "1,5", 1.5, Sep::Comma),
      Gives("FullStopIsPointToo", "1.5", 1.5, Sep::Comma),
      Gives("LoneComma", ",", 0, Sep::Comma),
      Gives("CommaWithExponent", "-1,5E-20", -1.5E-20L, Sep::Comma),
      FailsWith("CommaIsNoPoint", "1,5", kSyntax, Sep::Dot),
      FailsWith("CommaEndsArgument", "SIN(1,2)", kSyntax, Sep::Dot),
      GivesComputed(
          "CommaInArgument", "SIN(1,2)", [] { return std::sin(fp::Pin(1.2L)); }, Sep::Comma),
      Gives("Hex", "$FF", 255),
      Gives("HexLowerCase", "$ff", 255),
      Gives("HexLargestPositive", "$7FFFFFFF", 2147483647),
      Gives("HexSignBit", "$80000000", -2147483648.0L),
      Gives("HexAllOnes", "$FFFFFFFF", -1),
      FailsWith("HexWithoutDigits", "$", kSyntax),
      FailsWith("HexNineDigits", "$123456789", kSyntax),
      Gives("HexEIsADigit", "$1E+5", 35),
      GivesComputed("ConstantE", "E", [] { return std::exp(fp::Pin(1.0L)); }),
      GivesComputed("ConstantESquared", "E^2",
                    [] {
                      // The expected value is e times e, not exp(2), so the parser must give
                      // exactly that product for this integral exponent.
                      const Number e = std::exp(fp::Pin(1.0L));
                      return e * e;
                    }),
      FailsWith("NumberBeforeE", "2E", kSyntax),
      FailsWith("NumberBeforePi", "2PI", kSyntax),
      FailsWith("NoImplicitProduct", "2(3)", kSyntax),
      Gives("TwoPi", "2*PI", 2 * kPi),
      FailsWith("ComparisonAfterConstant", "PI=3", kSyntax),
      Gives("RestAfterTerminatorIgnored", "(2)=3", 2),
      Gives("LessThanEndsFormula", "SIN(0)<1", 0),
      Gives("CommaEndsFormula", "(1),(2)", 1),
      FailsWith("OnlyCloseEndsBrackets", "(SIN(0)=1)", kNoCramp),
      Gives("FirstCloseEndsFormula", "1)+(2", 1),
      FailsWith("EqualsAfterNumber", "2=3", kSyntax),
      FailsWith("DivideByZero", "1/0", kDivZero),
      FailsWith("SyntaxErrorInDivisor", "1/(2+)", kDivZero),
      FailsWith("FailedFunctionInDivisor", "1/SQRT(-1)", kDivZero),
      FailsWith("DivisorOverflowsQuotient", "1E4000/1E-4000", kDivZero),
      FailsWith("SqrtOfNegative", "SQRT(-1)", kInvalid),
      FailsWith("LnOfZero", "LN(0)", kInvalid),
      FailsWith("LogOfNegative", "LOG(-1)", kInvalid),
      FailsWith("ArcSinAboveOne", "ARCSIN(2)", kInvalid),
      FailsWith("ArcCosBelowMinusOne", "ARCCOS(-1.5)", kInvalid),
      FailsWith("ExpOverflow", "EXP(20000)", kInvalid),
      FailsWith("SqrOverflow", "SQR(1E3000)", kInvalid),
      FailsWith("TruncOutOfRange", "TRUNC(1E19)", kInvalid),
      FailsWith("RoundOutOfRange", "ROUND(-1E19)", kInvalid),
      FailsWith("NotOutOfRange", "NOT(1E19)", kInvalid),
      Gives("ExpUnderflow", "EXP(-20000)", 0),
      Gives("ArcSinOne", "ARCSIN(1)", kHalfPi),
      Gives("ArcCosOne", "ARCCOS(1)", 0),
      Gives("ArcSinMinusOne", "ARCSIN(-1)", -kHalfPi),  // would divide by zero if not taken apart
      Gives("ArcCosMinusOne", "ARCCOS(-1)", kPi),
      GivesComputed("ArcSinHalf", "ARCSIN(0.5)",
                    [] { return std::atan(fp::Pin(0.5L / std::sqrt(fp::Pin(1 - 0.25L)))); }),
      GivesComputed(
          "ArcCosHalf", "ARCCOS(0.5)",
          [] { return kHalfPi - std::atan(fp::Pin(0.5L / std::sqrt(fp::Pin(1 - 0.25L)))); }),
      Gives("SinBeyondTwoTo63", "SIN(1E19)", 0),
      Gives("CosBeyondTwoTo63", "COS(1E19)", 0),
      FailsWith("TanBeyondTwoTo63", "TAN(1E19)", kDivZero),
      GivesFiniteAtLeast("TanOfHalfPi", "TAN(PI/2)", 1e19L),
      Gives("IntHalfToEven", "INT(2.5)", 2),
      Gives("IntRounds", "INT(2.7)", 3),
      Gives("RoundHalfToEven", "ROUND(3.5)", 4),
      Gives("RoundNegativeHalf", "ROUND(-2.5)", -2),
      Gives("Trunc", "TRUNC(-2.7)", -2),
      Gives("FracKeepsSign", "FRAC(-2.75)", -0.75),
      Gives("Not", "NOT(5)", -6),
      Gives("NotMinusOne", "NOT(-1)", 0),
      Gives("NotTruncates", "NOT(2.7)", -3),
      Gives("SignNegative", "SIGN(-3)", -1),
      Gives("SignZero", "SIGN(0)", 0),
      Gives("Sqr", "SQR(4)", 16),
      Gives("Sqrt", "SQRT(4)", 2),
      Gives("Abs", "ABS(-5)", 5),
      GivesComputed("ArcTan", "ARCTAN(1)", [] { return std::atan(fp::Pin(1.0L)); }),
      GivesComputed("Cos", "COS(1)", [] { return std::cos(fp::Pin(1.0L)); }),
      GivesComputed("Tan", "TAN(1)",
                    [] { return std::sin(fp::Pin(1.0L)) / std::cos(fp::Pin(1.0L)); }),
      GivesComputed("Exp", "EXP(1.5)", [] { return std::exp(fp::Pin(1.5L)); }),
      GivesComputed("Ln", "LN(10)", [] { return std::log(fp::Pin(10.0L)); }),
      Gives("FunctionNamesInTableOrder", "SQR(3)+SQRT(9)", 12),
      FailsWith("NameWithoutBracket", "SQRT4", kSyntax),
      FailsWith("UnknownName", "SQRTX(4)", kSyntax),
      FailsWith("FunctionWithoutBracket", "ABS-5", kSyntax),
      FailsWith("ArgumentFailsBeforeClose", "LN((0)=1)", kInvalid),
      Gives("ZeroToZero", "0^0", 1),
      Gives("ZeroToPositive", "0^2", 0),
      GivesComputed("FractionalPower", "2^0.5",
                    [] { return std::exp(fp::Pin(0.5L * std::log(fp::Pin(2.0L)))); }),
      Gives("NegativeIntegerPower", "2^-1", 0.5),
      Gives("NegativeBaseIntegerPower", "(-2)^3", -8),
      Traps("NegativeBaseFractionalPower", "(-8)^(1/3)", Kind::InvalidOp),
      Traps("ZeroToNegativePower", "0^-1", Kind::ZeroDivide),
      Traps("ZeroToNegativeFractionalPower", "0^-0.5", Kind::ZeroDivide),
      Traps("ProductOverflow", "1E3000*1E3000", Kind::Overflow),
      Traps("SumOverflow", "1E4932+1E4932", Kind::Overflow),
      Traps("PowerOverflow", "10^5000", Kind::Overflow),
      Gives("DecimalCorrectlyRounded", "0.1", 0.1L),
      Gives("LongDecimalCorrectlyRounded", "123456789012345678901234567890",
            123456789012345678901234567890.0L),
      Gives("SmallDecimalCorrectlyRounded", "1.7E-300", 1.7E-300L),
      Gives("DenormalLiteral", "1E-4940", 1E-4940L),
      Gives("UnderflowingLiteral", "1E-5000", 0),
      FailsWith("OverflowingLiteral", "1E5000", kSyntax),
      Gives("LongExponent", "1E0000000000000000000003", 1000),
      Gives("NegativeZeroLiteral", "1*-0", -0.0L),
  };
  return rows;
}

// A pointer into the static table plus the separator for this run, so parameters stay small to
// copy.
struct Case {
  const Row* row;
  char separator;
};

// A Both row yields two cases, '.' first and then ','; a Dot row yields only '.', a Comma row only
// ','.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const Row& row : Table()) {
    if (row.sep != Sep::Comma) cases.push_back({&row, '.'});
    if (row.sep != Sep::Dot) cases.push_back({&row, ','});
  }
  return cases;
}

// Shown in test listings: short, and free of the control characters some formulas hold.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.row->name << " with '" << c.separator << "'";
}

class FormulaTable : public ::testing::TestWithParam<Case> {};

TEST_P(FormulaTable, Evaluates) {
  const Row& row = *GetParam().row;
  // The separator is set before evaluating, because the parser reads it anew at each evaluation.
  SeparatorScope separator(GetParam().separator);
  // Adds the formula to failure output, since PrintTo omits it.
  SCOPED_TRACE("formula: " + row.formula);
  switch (row.kind) {
    case Kind::Value:
      // The expectation is recomputed on each run, inside the same environment as the parser's
      // arithmetic.
      EXPECT_TRUE(SameNumber(EvaluateFormula(row.formula), InEnvironment(row.value)));
      break;
    case Kind::Finite: {
      // For TanOfHalfPi: PI/2 is a rounded value and not the exact pole, so only a finite result
      // of large magnitude can be required.
      const Number v = EvaluateFormula(row.formula);
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_GE(std::fabs(v), row.value());
      break;
    }
    case Kind::Message:
      try {
        // If the parser returns instead of throwing, the value is reported as a double for
        // printing.
        const Number v = EvaluateFormula(row.formula);
        ADD_FAILURE() << "no failure; value " << static_cast<double>(v);
      } catch (const EMathParserError& e) {
        // Only EMathParserError is caught here; an exception of another type escapes, and gtest
        // reports it as a failure.
        EXPECT_EQ(e.Message(), row.message);
      }
      break;
    case Kind::InvalidOp:
      // These conditions reach the caller as floating-point exception types, not as parser
      // messages.
      EXPECT_THROW(EvaluateFormula(row.formula), EInvalidOp);
      break;
    case Kind::ZeroDivide:
      EXPECT_THROW(EvaluateFormula(row.formula), EZeroDivide);
      break;
    case Kind::Overflow:
      EXPECT_THROW(EvaluateFormula(row.formula), EOverflow);
      break;
  }
}

// The suffix keeps names unique, since each Both row appears twice.
INSTANTIATE_TEST_SUITE_P(Rows, FormulaTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.row->name) +
                                  (info.param.separator == '.' ? "_Dot" : "_Comma");
                         });

// --- Nesting: any depth ends in a value or a parser error, never in a stack overflow. ---

std::string Nested(std::size_t depth, std::string_view open, std::string_view inner) {
  std::string s;
  // Each level adds open plus one ')': Nested(2, "SIN(", "1") is "SIN(SIN(1))", 11 characters.
  s.reserve(depth * (open.size() + 1) + inner.size());
  for (std::size_t i = 0; i < depth; ++i) s += open;
  s += inner;
  s.append(depth, ')');
  return s;
}

TEST(Nesting, DeepestAllowedBracketsEvaluate) {
  // Exactly kMaxNesting levels are accepted both for plain brackets and for function arguments.
  EXPECT_EQ(EvaluateFormula(Nested(TMathParser::kMaxNesting, "(", "7")), 7);
  EXPECT_EQ(EvaluateFormula(Nested(TMathParser::kMaxNesting, "ABS(", "-7")), 7);
}

TEST(Nesting, OneLevelDeeperIsASyntaxError) {
  try {
    // One level past the limit is a syntax error rather than a crash.
    EvaluateFormula(Nested(TMathParser::kMaxNesting + 1, "(", "7"));
    ADD_FAILURE() << "no failure";
  } catch (const EMathParserError& e) {
    EXPECT_EQ(e.Message(), kParserErrorSyntax);
  }
}

struct DeepRow {
  const char* name;
  const char* open;
  std::string_view expected;
};

void PrintTo(const DeepRow& row, std::ostream* os) { *os << row.name; }

class AMillionLevels : public ::testing::TestWithParam<DeepRow> {};

TEST_P(AMillionLevels, FailCleanly) {
  const DeepRow& row = GetParam();
  try {
    // A million levels must stop at the nesting limit with a parser error instead of exhausting
    // the stack.
    EvaluateFormula(Nested(1000000, row.open, "1"));
    ADD_FAILURE() << "no failure";
  } catch (const EMathParserError& e) {
    EXPECT_EQ(e.Message(), row.expected);
  }
}

// A divisor that fails is reported as a division by zero; the others as the syntax error.
const DeepRow kDeepRows[] = {
    {"Brackets", "(", kParserErrorSyntax},
    {"FunctionArguments", "SIN(", kParserErrorSyntax},
    {"Divisors", "1/(", kParserErrorDivideByZero},
    {"Exponents", "2^(", kParserErrorSyntax},
};
// With "1/(" every level is a divisor, so the depth failure surfaces inside one and is reported as
// a division by zero.
INSTANTIATE_TEST_SUITE_P(Nesting, AMillionLevels, ::testing::ValuesIn(kDeepRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Nesting, TheParserCanBeUsedAgainAfterTheLimit) {
  TMathParser parser;
  // After the failure, the same object accepts the full depth, so no nesting count carries over
  // from the failed call.
  EXPECT_THROW(parser.Compute(Nested(TMathParser::kMaxNesting + 1, "(", "1")), EMathParserError);
  EXPECT_EQ(parser.Compute(Nested(TMathParser::kMaxNesting, "(", "1")), 1);
}

// --- Long formulas ---

TEST(LongFormula, AMegabyteOfSums) {
  // s grows as "1", "1+1", "1+1+1", …; its length is always odd, and the number of ones is (size +
  // 1) / 2, for example 3 in "1+1+1".
  std::string s = "1";
  while (s.size() < (1u << 20)) s += "+1";
  EXPECT_EQ(EvaluateFormula(s), static_cast<Number>((s.size() + 1) / 2));
}

TEST(LongFormula, AMegabyteOfBlanksIsASyntaxError) {
  // The blanks vanish, leaving an empty formula, the same syntax error as BlanksOnly.
  EXPECT_THROW(EvaluateFormula(std::string(1u << 20, ' ')), EMathParserError);
}

TEST(LongFormula, AMegabyteLiteral) {
  // A million leading zeros, then a digit: read, not rounded away on the way.
  EXPECT_EQ(EvaluateFormula("0." + std::string(1u << 20, '0') + "1E1048577"), 1);
  // Leading zeros are skipped however many there are.
  EXPECT_EQ(EvaluateFormula(std::string(1u << 20, '0') + "42"), 42);
  // A million significant digits: beyond the range.
  EXPECT_THROW(EvaluateFormula(std::string(1u << 20, '7')), EMathParserError);
  // 10 to the power -1048577 underflows to 0, like UnderflowingLiteral, rather than failing.
  EXPECT_EQ(EvaluateFormula("0." + std::string(1u << 20, '0') + "1"), 0);
}

TEST(LongFormula, AMegabyteHexLiteralIsASyntaxError) {
  // More than eight hex digits is a syntax error, as in HexNineDigits.
  EXPECT_THROW(EvaluateFormula("$" + std::string(1u << 20, 'F')), EMathParserError);
}

// --- The parser object ---

TEST(Parser, NewInstanceIsEmpty) {
  TMathParser parser;
  // Position 0 means no text has been read; positions in the tests below count characters from 1.
  EXPECT_EQ(parser.Position(), 0);
  EXPECT_EQ(parser.FormulaText(), "");
}

TEST(Parser, ComputeNormalisesAndResets) {
  TMathParser parser;
  // Blanks go, letters are upper-cased, the leading minus becomes "0-" and a NUL end marker is
  // appended. The sign applies after SQR, giving -(3^2) = -9, as in LeadingMinusBeforePower.
  EXPECT_EQ(parser.Compute(" -s q r ( 3 ) "), -9);
  EXPECT_EQ(parser.FormulaText(), std::string("0-SQR(3)\0", 9));
  // A second Compute replaces the stored text completely.
  EXPECT_EQ(parser.Compute("2*3"), 6);
  EXPECT_EQ(parser.FormulaText(), std::string("2*3\0", 4));
  // Counting from 1, the marker is the fourth character of "2*3\0".
  EXPECT_EQ(parser.Position(), 4);  // on the end marker
}

TEST(Parser, StopsAtTheTerminator) {
  TMathParser parser;
  EXPECT_EQ(parser.Compute("1)+(2"), 1);
  // Position 2 is the ')' itself; nothing after it is read.
  EXPECT_EQ(parser.Position(), 2);
}

TEST(Parser, NonAsciiBytesAreKeptAndRejected) {
  // "пи" in UTF-8: kept as they are, not upper-cased, and no name.
  EXPECT_THROW(EvaluateFormula("\xD0\xBF\xD0\xB8"), EMathParserError);
  TMathParser parser;
  EXPECT_THROW(parser.Compute("1+\xC3\xA9"), EMathParserError);
  // Upper-casing touched no byte here: the non-ASCII bytes are stored unchanged, followed by the
  // end marker.
  EXPECT_EQ(parser.FormulaText(), std::string("1+\xC3\xA9\0", 5));
}

TEST(Parser, FailedScansLeaveThePositionAlone) {
  TMathParser parser;
  // Begin takes the text with its end marker already included.
  parser.Begin(std::string("1.5.2\0", 6));
  Number v = 99;
  EXPECT_FALSE(parser.ScanNumber(v));
  EXPECT_EQ(v, 0);
  // A failed scan writes 0 into its output and leaves the position on the first character.
  EXPECT_EQ(parser.Position(), 1);
  int index = 99;
  parser.Begin(std::string("SQR(2)\0", 7));
  EXPECT_TRUE(parser.ScanFunction(index));
  // Index 9 is SQR's place in kParserFunctionNames, counted from 0. SQRT comes earlier at 8, yet
  // "SQR(" is still found as SQR.
  EXPECT_EQ(index, 9);
  // A successful function scan stops on the bracket, so the caller reads the argument from there.
  EXPECT_EQ(parser.Position(), 4);  // on the "("
  parser.Begin(std::string("EXP\0", 4));
  EXPECT_FALSE(parser.ScanConstant(v));
  EXPECT_FALSE(parser.ScanFunction(index));
  // Neither scan accepts "EXP" without a bracket, and neither moves the position.
  EXPECT_EQ(parser.Position(), 1);
}

TEST(Parser, FunctionTableOrder) {
  const std::vector<std::string_view> expected = {
      "ARCTAN", "COS", "SIN",  "TAN",   "ABS",   "EXP",    "LN",     "LOG",  "SQRT",
      "SQR",    "INT", "FRAC", "TRUNC", "ROUND", "ARCSIN", "ARCCOS", "SIGN", "NOT"};
  // Scans return an index into this list, so the order is part of the parser's interface.
  EXPECT_EQ(std::vector<std::string_view>(kParserFunctionNames.begin(), kParserFunctionNames.end()),
            expected);
}

TEST(Parser, ErrorsAreProgramExceptions) {
  try {
    EvaluateFormula("1+");
    ADD_FAILURE();
  } catch (const Exception& e) {
    // The exact dynamic type is checked, not just something derived from Exception.
    EXPECT_EQ(typeid(e), typeid(EMathParserError));
    EXPECT_STREQ(e.what(), "Syntax error");
  }
}

TEST(Parser, SeparatorIsReadAtEachEvaluation) {
  SeparatorScope scope(',');
  EXPECT_EQ(EvaluateFormula("2,5*2"), 5);
  // Changed mid-test: the next evaluation already uses '.', and "2,5" is then a syntax error.
  SetDecimalSeparator('.');
  EXPECT_THROW(EvaluateFormula("2,5*2"), EMathParserError);
}

TEST(Parser, CallersEnvironmentComesBack) {
  // Flags are cleared first, so any flag seen afterwards must have come from the evaluation.
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_THROW(EvaluateFormula("1E3000*1E3000"), EOverflow);
  // The overflow trap leaves no flag raised in the caller's environment.
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
  EXPECT_THROW(EvaluateFormula("1/0"), EMathParserError);
  // After both kinds of failure, evaluation still works normally.
  EXPECT_EQ(EvaluateFormula("2+2"), 4);
}

// --- The power routines ---

TEST(Power, IntPowerSquaresOnlyBetweenBits) {
  // The power routines are called directly, so the test sets up the environment under which their
  // failures become exceptions.
  fp::Environment env;
  // A square after the last bit would overflow though the result does not.
  EXPECT_EQ(ParserIntPower(1e3000L, 1), 1e3000L);
  EXPECT_EQ(ParserIntPower(-2, 3), -8);
  EXPECT_EQ(ParserIntPower(2, -3), 0.125L);
  EXPECT_EQ(ParserIntPower(3, 0), 1);
  // -2147483647 - 1 is the lowest int, written this way because 2147483648 does not fit in int; 1
  // to any power is still 1.
  EXPECT_EQ(ParserIntPower(1, -2147483647 - 1), 1);
  // An odd exponent keeps the sign of a negative base.
  EXPECT_EQ(ParserIntPower(-1, 2147483647), -1);
}

TEST(Power, FailuresAreFloatingPointConditions) {
  fp::Environment env;
  EXPECT_THROW(ParserIntPower(0, -1), EZeroDivide);
  EXPECT_THROW(ParserIntPower(10, 5000), EOverflow);
  // A negative base with a fractional exponent has no real result and raises invalid operation.
  EXPECT_THROW(ParserPower(-8, 1.0L / 3), EInvalidOp);
  EXPECT_THROW(ParserPower(0, -0.5L), EZeroDivide);
  EXPECT_THROW(ParserPower(10, 1e10L), EOverflow);
}

TEST(Power, SpecialCases) {
  fp::Environment env;
  EXPECT_EQ(ParserPower(0, 0), 1);
  EXPECT_EQ(ParserPower(0, 3.5L), 0);
  // A non-integral exponent goes through exp and log, and the expectation is computed the same
  // way.
  EXPECT_EQ(ParserPower(4, 0.5L), std::exp(fp::Pin(0.5L * std::log(fp::Pin(4.0L)))));
  // Integral but beyond 32 bits: through the logarithm, where it overflows.
  EXPECT_THROW(ParserPower(2, 4294967294.0L), EOverflow);
}

// --- User functions ---

class UserFunctionTest : public ::testing::Test {
 protected:
  // UserFunctions is global, so it is reset after every test; AbsentByDefault relies on this.
  void TearDown() override { UserFunctions.reset(); }
};

TEST_F(UserFunctionTest, AbsentByDefault) {
  EXPECT_EQ(UserFunctions, nullptr);
  // With no list, an unknown name is a parser error.
  EXPECT_THROW(EvaluateFormula("DOUBLE(2)"), EMathParserError);
}

TEST_F(UserFunctionTest, AddedFunctionIsCalledWithoutRegardToCase) {
  AddUserFunction("Double", [](Number x) { return 2 * x; });
  EXPECT_EQ(EvaluateFormula("double(21)"), 42);
  // 1 + DOUBLE(4) * 2 = 1 + 8 * 2 = 17: user functions nest with built-ins and keep normal
  // precedence.
  EXPECT_EQ(EvaluateFormula("1+DOUBLE(SQR(2))*2"), 17);
  // A user function also needs its bracket.
  EXPECT_THROW(EvaluateFormula("DOUBLE 2"), EMathParserError);
}

TEST_F(UserFunctionTest, ComesBeforeBuiltInFunctions) {
  // The user list is searched before the built-in names, so SIN here is the user's.
  AddUserFunction("SIN", [](Number x) { return x + 100; });
  EXPECT_EQ(EvaluateFormula("SIN(1)"), 101);
}

TEST_F(UserFunctionTest, AddingAgainReplaces) {
  AddUserFunction("F", [](Number x) { return x; });
  // Names match regardless of case, so "f" replaces "F" instead of adding a second entry.
  AddUserFunction("f", [](Number x) { return -x; });
  ASSERT_NE(UserFunctions, nullptr);
  EXPECT_EQ(UserFunctions->size(), 1u);
  EXPECT_EQ(EvaluateFormula("F(3)"), -3);
}

TEST_F(UserFunctionTest, RemovingTheLastLeavesTheListAbsent) {
  AddUserFunction("F", [](Number x) { return x; });
  AddUserFunction("G", [](Number x) { return x; });
  // Removal also ignores case and reports whether an entry was found.
  EXPECT_TRUE(RemoveUserFunction("f"));
  EXPECT_THROW(EvaluateFormula("F(1)"), EMathParserError);
  EXPECT_EQ(EvaluateFormula("G(1)"), 1);
  EXPECT_FALSE(RemoveUserFunction("F"));
  EXPECT_TRUE(RemoveUserFunction("G"));
  // Removing the last entry releases the list, leaving the pointer null.
  EXPECT_EQ(UserFunctions, nullptr);
}

TEST_F(UserFunctionTest, EntryWithoutFunctionIsPassedOver) {
  // An entry with no function is skipped, and the built-in ABS is used.
  AddUserFunction("ABS", nullptr);
  EXPECT_EQ(EvaluateFormula("ABS(-2)"), 2);
}

TEST_F(UserFunctionTest, FailuresAreNotGuarded) {
  AddUserFunction("INV", [](Number x) { return 1 / fp::Pin(x); });
  // Exceptions from user code reach the caller unchanged, here as a floating-point zero-divide.
  EXPECT_THROW(EvaluateFormula("INV(0)"), EZeroDivide);
  EXPECT_EQ(EvaluateFormula("INV(4)"), 0.25L);
  try {
    EvaluateFormula("1/INV(0)");  // inside the divisor it is still a division by zero
    ADD_FAILURE();
  } catch (const EMathParserError& e) {
    // Inside a divisor the failure is still turned into the parser's division-by-zero message.
    EXPECT_EQ(e.Message(), kParserErrorDivideByZero);
  }
}

}  // namespace
}  // namespace zerdan
