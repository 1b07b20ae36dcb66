#include "parser/parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/decimal_separator.h"
#include "engine/errors.h"
#include "engine/fenv.h"
#include "tests/support/separator_scope.h"

namespace zerdan {
namespace {

using zerdan::testing::SeparatorScope;

constexpr Number kPi = 0xC90FDAA22168C235p-62L;
constexpr Number kHalfPi = 0xC90FDAA22168C235p-63L;

// The same Number bit for bit: value, and the sign of a zero.
::testing::AssertionResult SameNumber(Number actual, Number expected) {
  if (actual == expected && std::signbit(actual) == std::signbit(expected)) {
    return ::testing::AssertionSuccess();
  }
  char a[64], e[64];
  std::snprintf(a, sizeof a, "%.21Lg (%La)", actual, actual);
  std::snprintf(e, sizeof e, "%.21Lg (%La)", expected, expected);
  return ::testing::AssertionFailure() << "got " << a << ", expected " << e;
}

// Values the table expects that are themselves computed: computed the same way, in the
// program's floating-point environment, so they compare bit for bit.
Number InEnvironment(const std::function<Number()>& f) {
  fp::Environment env;
  return fp::Checked(f());
}

enum class Sep { Dot, Comma, Both };

enum class Kind {
  Value,      // exactly this Number
  Finite,     // some finite Number at least this large in magnitude
  Message,    // EMathParserError with this text
  InvalidOp,  // floating-point conditions that leave the parser unconverted
  ZeroDivide,
  Overflow,
};

struct Row {
  const char* name;
  std::string formula;
  Sep sep;
  Kind kind;
  std::function<Number()> value;
  std::string_view message;
};

Row V(const char* name, std::string formula, Number v, Sep sep = Sep::Both) {
  return {name, std::move(formula), sep, Kind::Value, [v] { return v; }, {}};
}
Row C(const char* name, std::string formula, std::function<Number()> f, Sep sep = Sep::Both) {
  return {name, std::move(formula), sep, Kind::Value, std::move(f), {}};
}
Row M(const char* name, std::string formula, std::string_view message, Sep sep = Sep::Both) {
  return {name, std::move(formula), sep, Kind::Message, {}, message};
}
Row T(const char* name, std::string formula, Kind kind) {
  return {name, std::move(formula), Sep::Both, kind, {}, {}};
}

constexpr std::string_view kNoCramp = kParserErrorNoCramp;
constexpr std::string_view kSyntax = kParserErrorSyntax;
constexpr std::string_view kDivZero = kParserErrorDivideByZero;
constexpr std::string_view kInvalid = kParserErrorInvalidFloat;

// Every rule of the parser, one formula each; "," is the separator only where a row says so.
const std::vector<Row>& Table() {
  static const std::vector<Row> rows = {
      M("Empty", "", kSyntax),
      M("BlanksOnly", "  \t ", kSyntax),
      M("LoneOpenBracket", "(", kNoCramp),
      M("FunctionMissingClose", "SIN(1", kNoCramp),
      M("BracketsCountButWrongOrder", ")(", kSyntax),
      M("EmptyBrackets", "()", kSyntax),
      V("Precedence", "2+3*4", 14),
      V("PowerOnProductLevel", "2*3^2", 36),
      V("PowerLeftToRight", "2^3^2", 64),
      V("QuotientThenPower", "12/2^2", 36),
      V("PowerThenQuotient", "3^2/3", 3),
      V("LeadingMinusBeforePower", "-2^2", -4),
      V("SignedOperand", "2*-3", -6),
      V("MinusMinus", "2--3", 5),
      V("MinusPlus", "2-+3", -1),
      V("PlusPlus", "2++3", 5),
      M("OperatorWithoutOperand", "2*/3", kSyntax),
      V("LeadingDoubleMinus", "--5", 5),
      M("LeadingTripleMinus", "---5", kSyntax),
      M("SignBeforeBracket", "2*-(3)", kSyntax),
      M("SignBeforeConstant", "2*-PI", kSyntax),
      M("SignBeforeConstantInBrackets", "(-PI)", kSyntax),
      M("SignBeforeConstantInArgument", "SIN(-PI)", kSyntax),
      C("SignedArgument", "SIN(-1)", [] { return std::sin(fp::Pin(-1.0L)); }),
      V("LeadingMinusConstant", "-PI", -kPi),
      V("LeadingMinusHex", "-$FF", -255),
      M("SignBeforeHex", "2*-$FF", kSyntax),
      V("BlanksVanish", "1 2", 12),
      V("BlanksInsideName", "s i n ( 0 )", 0),
      V("ControlCharactersVanish", "1\t+\n2\r", 3),
      V("LowerCase", "sin(pi/2)", 1),
      V("LonePoint", ".", 0),
      V("TrailingPoint", "5.", 5),
      V("LeadingPoint", ".5", 0.5),
      V("SignedLeadingPoint", "+.5", 0.5),
      V("PointBeforeExponent", "1.E3", 1000),
      V("SignedExponent", "1E+3", 1000),
      V("LowerCaseExponent", "1e3", 1000),
      M("ExponentWithoutDigits", "1E", kSyntax),
      M("TwoPoints", "1.5.2", kSyntax),
      V("CommaIsPoint", "1,5", 1.5, Sep::Comma),
      V("FullStopIsPointToo", "1.5", 1.5, Sep::Comma),
      V("LoneComma", ",", 0, Sep::Comma),
      V("CommaWithExponent", "-1,5E-20", -1.5E-20L, Sep::Comma),
      M("CommaIsNoPoint", "1,5", kSyntax, Sep::Dot),
      M("CommaEndsArgument", "SIN(1,2)", kSyntax, Sep::Dot),
      C(
          "CommaInArgument", "SIN(1,2)", [] { return std::sin(fp::Pin(1.2L)); }, Sep::Comma),
      V("Hex", "$FF", 255),
      V("HexLowerCase", "$ff", 255),
      V("HexLargestPositive", "$7FFFFFFF", 2147483647),
      V("HexSignBit", "$80000000", -2147483648.0L),
      V("HexAllOnes", "$FFFFFFFF", -1),
      M("HexWithoutDigits", "$", kSyntax),
      M("HexNineDigits", "$123456789", kSyntax),
      V("HexEIsADigit", "$1E+5", 35),
      C("ConstantE", "E", [] { return std::exp(fp::Pin(1.0L)); }),
      C("ConstantESquared", "E^2",
        [] {
          const Number e = std::exp(fp::Pin(1.0L));
          return e * e;
        }),
      M("NumberBeforeE", "2E", kSyntax),
      M("NumberBeforePi", "2PI", kSyntax),
      M("NoImplicitProduct", "2(3)", kSyntax),
      V("TwoPi", "2*PI", 2 * kPi),
      M("ComparisonAfterConstant", "PI=3", kSyntax),
      V("RestAfterTerminatorIgnored", "(2)=3", 2),
      V("LessThanEndsFormula", "SIN(0)<1", 0),
      V("CommaEndsFormula", "(1),(2)", 1),
      M("OnlyCloseEndsBrackets", "(SIN(0)=1)", kNoCramp),
      V("FirstCloseEndsFormula", "1)+(2", 1),
      M("EqualsAfterNumber", "2=3", kSyntax),
      M("DivideByZero", "1/0", kDivZero),
      M("SyntaxErrorInDivisor", "1/(2+)", kDivZero),
      M("FailedFunctionInDivisor", "1/SQRT(-1)", kDivZero),
      M("DivisorOverflowsQuotient", "1E4000/1E-4000", kDivZero),
      M("SqrtOfNegative", "SQRT(-1)", kInvalid),
      M("LnOfZero", "LN(0)", kInvalid),
      M("LogOfNegative", "LOG(-1)", kInvalid),
      M("ArcSinAboveOne", "ARCSIN(2)", kInvalid),
      M("ArcCosBelowMinusOne", "ARCCOS(-1.5)", kInvalid),
      M("ExpOverflow", "EXP(20000)", kInvalid),
      M("SqrOverflow", "SQR(1E3000)", kInvalid),
      M("TruncOutOfRange", "TRUNC(1E19)", kInvalid),
      M("RoundOutOfRange", "ROUND(-1E19)", kInvalid),
      M("NotOutOfRange", "NOT(1E19)", kInvalid),
      V("ExpUnderflow", "EXP(-20000)", 0),
      V("ArcSinOne", "ARCSIN(1)", kHalfPi),
      V("ArcCosOne", "ARCCOS(1)", 0),
      V("ArcSinMinusOne", "ARCSIN(-1)", -kHalfPi),  // would divide by zero if not taken apart
      V("ArcCosMinusOne", "ARCCOS(-1)", kPi),
      C("ArcSinHalf", "ARCSIN(0.5)",
        [] { return std::atan(fp::Pin(0.5L / std::sqrt(fp::Pin(1 - 0.25L)))); }),
      C("ArcCosHalf", "ARCCOS(0.5)",
        [] { return kHalfPi - std::atan(fp::Pin(0.5L / std::sqrt(fp::Pin(1 - 0.25L)))); }),
      V("SinBeyondTwoTo63", "SIN(1E19)", 0),
      V("CosBeyondTwoTo63", "COS(1E19)", 0),
      M("TanBeyondTwoTo63", "TAN(1E19)", kDivZero),
      {"TanOfHalfPi", "TAN(PI/2)", Sep::Both, Kind::Finite, [] { return 1e19L; }, {}},
      V("IntHalfToEven", "INT(2.5)", 2),
      V("IntRounds", "INT(2.7)", 3),
      V("RoundHalfToEven", "ROUND(3.5)", 4),
      V("RoundNegativeHalf", "ROUND(-2.5)", -2),
      V("Trunc", "TRUNC(-2.7)", -2),
      V("FracKeepsSign", "FRAC(-2.75)", -0.75),
      V("Not", "NOT(5)", -6),
      V("NotMinusOne", "NOT(-1)", 0),
      V("NotTruncates", "NOT(2.7)", -3),
      V("SignNegative", "SIGN(-3)", -1),
      V("SignZero", "SIGN(0)", 0),
      V("Sqr", "SQR(4)", 16),
      V("Sqrt", "SQRT(4)", 2),
      V("Abs", "ABS(-5)", 5),
      C("ArcTan", "ARCTAN(1)", [] { return std::atan(fp::Pin(1.0L)); }),
      C("Cos", "COS(1)", [] { return std::cos(fp::Pin(1.0L)); }),
      C("Tan", "TAN(1)", [] { return std::sin(fp::Pin(1.0L)) / std::cos(fp::Pin(1.0L)); }),
      C("Exp", "EXP(1.5)", [] { return std::exp(fp::Pin(1.5L)); }),
      C("Ln", "LN(10)", [] { return std::log(fp::Pin(10.0L)); }),
      V("FunctionNamesInTableOrder", "SQR(3)+SQRT(9)", 12),
      M("NameWithoutBracket", "SQRT4", kSyntax),
      M("UnknownName", "SQRTX(4)", kSyntax),
      M("FunctionWithoutBracket", "ABS-5", kSyntax),
      M("ArgumentFailsBeforeClose", "LN((0)=1)", kInvalid),
      V("ZeroToZero", "0^0", 1),
      V("ZeroToPositive", "0^2", 0),
      C("FractionalPower", "2^0.5",
        [] { return std::exp(fp::Pin(0.5L * std::log(fp::Pin(2.0L)))); }),
      V("NegativeIntegerPower", "2^-1", 0.5),
      V("NegativeBaseIntegerPower", "(-2)^3", -8),
      T("NegativeBaseFractionalPower", "(-8)^(1/3)", Kind::InvalidOp),
      T("ZeroToNegativePower", "0^-1", Kind::ZeroDivide),
      T("ZeroToNegativeFractionalPower", "0^-0.5", Kind::ZeroDivide),
      T("ProductOverflow", "1E3000*1E3000", Kind::Overflow),
      T("SumOverflow", "1E4932+1E4932", Kind::Overflow),
      T("PowerOverflow", "10^5000", Kind::Overflow),
      V("DecimalCorrectlyRounded", "0.1", 0.1L),
      V("LongDecimalCorrectlyRounded", "123456789012345678901234567890",
        123456789012345678901234567890.0L),
      V("SmallDecimalCorrectlyRounded", "1.7E-300", 1.7E-300L),
      V("DenormalLiteral", "1E-4940", 1E-4940L),
      V("UnderflowingLiteral", "1E-5000", 0),
      M("OverflowingLiteral", "1E5000", kSyntax),
      V("LongExponent", "1E0000000000000000000003", 1000),
      V("NegativeZeroLiteral", "1*-0", -0.0L),
  };
  return rows;
}

struct Case {
  const Row* row;
  char separator;
};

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
  SeparatorScope separator(GetParam().separator);
  SCOPED_TRACE("formula: " + row.formula);
  switch (row.kind) {
    case Kind::Value:
      EXPECT_TRUE(SameNumber(EvaluateFormula(row.formula), InEnvironment(row.value)));
      break;
    case Kind::Finite: {
      const Number v = EvaluateFormula(row.formula);
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_GE(std::fabs(v), row.value());
      break;
    }
    case Kind::Message:
      try {
        const Number v = EvaluateFormula(row.formula);
        ADD_FAILURE() << "no failure; value " << static_cast<double>(v);
      } catch (const EMathParserError& e) {
        EXPECT_EQ(e.Message(), row.message);
      }
      break;
    case Kind::InvalidOp:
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

INSTANTIATE_TEST_SUITE_P(Rows, FormulaTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.row->name) +
                                  (info.param.separator == '.' ? "_Dot" : "_Comma");
                         });

// --- Nesting: any depth ends in a value or a parser error, never in a stack overflow. ---

std::string Nested(std::size_t depth, std::string_view open, std::string_view inner) {
  std::string s;
  s.reserve(depth * (open.size() + 1) + inner.size());
  for (std::size_t i = 0; i < depth; ++i) s += open;
  s += inner;
  s.append(depth, ')');
  return s;
}

TEST(Nesting, DeepestAllowedBracketsEvaluate) {
  EXPECT_EQ(EvaluateFormula(Nested(TMathParser::kMaxNesting, "(", "7")), 7);
  EXPECT_EQ(EvaluateFormula(Nested(TMathParser::kMaxNesting, "ABS(", "-7")), 7);
}

TEST(Nesting, OneLevelDeeperIsASyntaxError) {
  try {
    EvaluateFormula(Nested(TMathParser::kMaxNesting + 1, "(", "7"));
    ADD_FAILURE() << "no failure";
  } catch (const EMathParserError& e) {
    EXPECT_EQ(e.Message(), kParserErrorSyntax);
  }
}

TEST(Nesting, AMillionLevelsFailCleanly) {
  for (const char* open : {"(", "SIN(", "1/(", "2^("}) {
    SCOPED_TRACE(open);
    // A divisor that fails is reported as a division by zero; the others as the syntax error.
    const std::string_view expected =
        std::string_view(open) == "1/(" ? kParserErrorDivideByZero : kParserErrorSyntax;
    try {
      EvaluateFormula(Nested(1000000, open, "1"));
      ADD_FAILURE() << "no failure";
    } catch (const EMathParserError& e) {
      EXPECT_EQ(e.Message(), expected);
    }
  }
}

TEST(Nesting, TheParserCanBeUsedAgainAfterTheLimit) {
  TMathParser parser;
  EXPECT_THROW(parser.Compute(Nested(TMathParser::kMaxNesting + 1, "(", "1")), EMathParserError);
  EXPECT_EQ(parser.Compute(Nested(TMathParser::kMaxNesting, "(", "1")), 1);
}

// --- Long formulas ---

TEST(LongFormula, AMegabyteOfSums) {
  std::string s = "1";
  while (s.size() < (1u << 20)) s += "+1";
  EXPECT_EQ(EvaluateFormula(s), static_cast<Number>((s.size() + 1) / 2));
}

TEST(LongFormula, AMegabyteOfBlanksIsASyntaxError) {
  EXPECT_THROW(EvaluateFormula(std::string(1u << 20, ' ')), EMathParserError);
}

TEST(LongFormula, AMegabyteLiteral) {
  // A million leading zeros, then a digit: read, not rounded away on the way.
  EXPECT_EQ(EvaluateFormula("0." + std::string(1u << 20, '0') + "1E1048577"), 1);
  EXPECT_EQ(EvaluateFormula(std::string(1u << 20, '0') + "42"), 42);
  // A million significant digits: beyond the range.
  EXPECT_THROW(EvaluateFormula(std::string(1u << 20, '7')), EMathParserError);
  EXPECT_EQ(EvaluateFormula("0." + std::string(1u << 20, '0') + "1"), 0);
}

TEST(LongFormula, AMegabyteHexLiteralIsASyntaxError) {
  EXPECT_THROW(EvaluateFormula("$" + std::string(1u << 20, 'F')), EMathParserError);
}

// --- The parser object ---

TEST(Parser, NewInstanceIsEmpty) {
  TMathParser parser;
  EXPECT_EQ(parser.Position(), 0);
  EXPECT_EQ(parser.FormulaText(), "");
}

TEST(Parser, ComputeNormalisesAndResets) {
  TMathParser parser;
  EXPECT_EQ(parser.Compute(" -s q r ( 3 ) "), -9);
  EXPECT_EQ(parser.FormulaText(), std::string("0-SQR(3)\0", 9));
  EXPECT_EQ(parser.Compute("2*3"), 6);
  EXPECT_EQ(parser.FormulaText(), std::string("2*3\0", 4));
  EXPECT_EQ(parser.Position(), 4);  // on the end marker
}

TEST(Parser, StopsAtTheTerminator) {
  TMathParser parser;
  EXPECT_EQ(parser.Compute("1)+(2"), 1);
  EXPECT_EQ(parser.Position(), 2);
}

TEST(Parser, NonAsciiBytesAreKeptAndRejected) {
  // "пи" in UTF-8: kept as they are, not upper-cased, and no name.
  EXPECT_THROW(EvaluateFormula("\xD0\xBF\xD0\xB8"), EMathParserError);
  TMathParser parser;
  EXPECT_THROW(parser.Compute("1+\xC3\xA9"), EMathParserError);
  EXPECT_EQ(parser.FormulaText(), std::string("1+\xC3\xA9\0", 5));
}

TEST(Parser, FailedScansLeaveThePositionAlone) {
  TMathParser parser;
  parser.Begin(std::string("1.5.2\0", 6));
  Number v = 99;
  EXPECT_FALSE(parser.ScanNumber(v));
  EXPECT_EQ(v, 0);
  EXPECT_EQ(parser.Position(), 1);
  int index = 99;
  parser.Begin(std::string("SQR(2)\0", 7));
  EXPECT_TRUE(parser.ScanFunction(index));
  EXPECT_EQ(index, 9);
  EXPECT_EQ(parser.Position(), 4);  // on the "("
  parser.Begin(std::string("EXP\0", 4));
  EXPECT_FALSE(parser.ScanConstant(v));
  EXPECT_FALSE(parser.ScanFunction(index));
  EXPECT_EQ(parser.Position(), 1);
}

TEST(Parser, FunctionTableOrder) {
  const std::vector<std::string_view> expected = {
      "ARCTAN", "COS", "SIN",  "TAN",   "ABS",   "EXP",    "LN",     "LOG",  "SQRT",
      "SQR",    "INT", "FRAC", "TRUNC", "ROUND", "ARCSIN", "ARCCOS", "SIGN", "NOT"};
  EXPECT_EQ(std::vector<std::string_view>(kParserFunctionNames.begin(), kParserFunctionNames.end()),
            expected);
}

TEST(Parser, ErrorsAreProgramExceptions) {
  try {
    EvaluateFormula("1+");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(typeid(e), typeid(EMathParserError));
    EXPECT_STREQ(e.what(), "Syntax error");
  }
}

TEST(Parser, SeparatorIsReadAtEachEvaluation) {
  SeparatorScope scope(',');
  EXPECT_EQ(EvaluateFormula("2,5*2"), 5);
  SetDecimalSeparator('.');
  EXPECT_THROW(EvaluateFormula("2,5*2"), EMathParserError);
}

TEST(Parser, CallersEnvironmentComesBack) {
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_THROW(EvaluateFormula("1E3000*1E3000"), EOverflow);
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
  EXPECT_THROW(EvaluateFormula("1/0"), EMathParserError);
  EXPECT_EQ(EvaluateFormula("2+2"), 4);
}

// --- The power routines ---

TEST(Power, IntPowerSquaresOnlyBetweenBits) {
  fp::Environment env;
  // A square after the last bit would overflow though the result does not.
  EXPECT_EQ(ParserIntPower(1e3000L, 1), 1e3000L);
  EXPECT_EQ(ParserIntPower(-2, 3), -8);
  EXPECT_EQ(ParserIntPower(2, -3), 0.125L);
  EXPECT_EQ(ParserIntPower(3, 0), 1);
  EXPECT_EQ(ParserIntPower(1, -2147483647 - 1), 1);
  EXPECT_EQ(ParserIntPower(-1, 2147483647), -1);
}

TEST(Power, FailuresAreFloatingPointConditions) {
  fp::Environment env;
  EXPECT_THROW(ParserIntPower(0, -1), EZeroDivide);
  EXPECT_THROW(ParserIntPower(10, 5000), EOverflow);
  EXPECT_THROW(ParserPower(-8, 1.0L / 3), EInvalidOp);
  EXPECT_THROW(ParserPower(0, -0.5L), EZeroDivide);
  EXPECT_THROW(ParserPower(10, 1e10L), EOverflow);
}

TEST(Power, SpecialCases) {
  fp::Environment env;
  EXPECT_EQ(ParserPower(0, 0), 1);
  EXPECT_EQ(ParserPower(0, 3.5L), 0);
  EXPECT_EQ(ParserPower(4, 0.5L), std::exp(fp::Pin(0.5L * std::log(fp::Pin(4.0L)))));
  // Integral but beyond 32 bits: through the logarithm, where it overflows.
  EXPECT_THROW(ParserPower(2, 4294967294.0L), EOverflow);
}

// --- User functions ---

class UserFunctionTest : public ::testing::Test {
 protected:
  void TearDown() override { UserFunctions.reset(); }
};

TEST_F(UserFunctionTest, AbsentByDefault) {
  EXPECT_EQ(UserFunctions, nullptr);
  EXPECT_THROW(EvaluateFormula("DOUBLE(2)"), EMathParserError);
}

TEST_F(UserFunctionTest, AddedFunctionIsCalledWithoutRegardToCase) {
  AddUserFunction("Double", [](Number x) { return 2 * x; });
  EXPECT_EQ(EvaluateFormula("double(21)"), 42);
  EXPECT_EQ(EvaluateFormula("1+DOUBLE(SQR(2))*2"), 17);
  EXPECT_THROW(EvaluateFormula("DOUBLE 2"), EMathParserError);
}

TEST_F(UserFunctionTest, ComesBeforeBuiltInFunctions) {
  AddUserFunction("SIN", [](Number x) { return x + 100; });
  EXPECT_EQ(EvaluateFormula("SIN(1)"), 101);
}

TEST_F(UserFunctionTest, AddingAgainReplaces) {
  AddUserFunction("F", [](Number x) { return x; });
  AddUserFunction("f", [](Number x) { return -x; });
  ASSERT_NE(UserFunctions, nullptr);
  EXPECT_EQ(UserFunctions->size(), 1u);
  EXPECT_EQ(EvaluateFormula("F(3)"), -3);
}

TEST_F(UserFunctionTest, RemovingTheLastLeavesTheListAbsent) {
  AddUserFunction("F", [](Number x) { return x; });
  AddUserFunction("G", [](Number x) { return x; });
  EXPECT_TRUE(RemoveUserFunction("f"));
  EXPECT_THROW(EvaluateFormula("F(1)"), EMathParserError);
  EXPECT_EQ(EvaluateFormula("G(1)"), 1);
  EXPECT_FALSE(RemoveUserFunction("F"));
  EXPECT_TRUE(RemoveUserFunction("G"));
  EXPECT_EQ(UserFunctions, nullptr);
}

TEST_F(UserFunctionTest, EntryWithoutFunctionIsPassedOver) {
  AddUserFunction("ABS", nullptr);
  EXPECT_EQ(EvaluateFormula("ABS(-2)"), 2);
}

TEST_F(UserFunctionTest, FailuresAreNotGuarded) {
  AddUserFunction("INV", [](Number x) { return 1 / fp::Pin(x); });
  EXPECT_THROW(EvaluateFormula("INV(0)"), EZeroDivide);
  EXPECT_EQ(EvaluateFormula("INV(4)"), 0.25L);
  try {
    EvaluateFormula("1/INV(0)");  // inside the divisor it is still a division by zero
    ADD_FAILURE();
  } catch (const EMathParserError& e) {
    EXPECT_EQ(e.Message(), kParserErrorDivideByZero);
  }
}

}  // namespace
}  // namespace zerdan
