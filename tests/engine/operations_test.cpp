// The operations by code, below the keys: exact values, which condition is reported first, the
// integer helpers at their boundaries, and the constants bit for bit.

#include "engine/operations.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "engine/convert.h"
#include "engine/errors.h"
#include "engine/fenv.h"
#include "tests/support/separator_scope.h"

namespace zerdan {
namespace {

using testing::SeparatorScope;

// 2^63, the first magnitude outside the signed 64-bit range; the Div, Mod, Round and trigonometric
// rows test around it.
constexpr Number kTwoTo63 = 9223372036854775808.0L;
constexpr Number kMax = std::numeric_limits<Number>::max();
constexpr Number kDenormal = std::numeric_limits<Number>::denorm_min();

// Reads the first eight bytes, where the 64-bit significand of a Number sits.
std::uint64_t SignificandOf(Number x) {
  std::uint64_t s;
  std::memcpy(&s, &x, sizeof s);
  return s;
}

// Assembles bytes 8 and 9 low byte first into the sign-and-exponent word.
std::uint16_t SignAndExponentOf(Number x) {
  unsigned char bytes[sizeof(Number)];
  std::memcpy(bytes, &x, sizeof bytes);
  return static_cast<std::uint16_t>(bytes[8] | bytes[9] << 8);
}

// Raw words are compared so that a rounding in the last significand bit would fail.
TEST(Constants, PiBitForBit) {
  EXPECT_EQ(SignAndExponentOf(kPiValue), 0x4000);
  EXPECT_EQ(SignificandOf(kPiValue), 0xC90FDAA22168C235u);
}

TEST(Constants, HalfPiBitForBit) {
  EXPECT_EQ(SignAndExponentOf(kHalfPiValue), 0x3FFF);
  EXPECT_EQ(SignificandOf(kHalfPiValue), 0xC90FDAA22168C235u);
}

TEST(Constants, ZeroBoundBitForBit) {
  EXPECT_EQ(SignAndExponentOf(kZeroBound), 0x3FC9);
  EXPECT_EQ(SignificandOf(kZeroBound), 0xE69594BEC44DE15Bu);
}

TEST(Constants, AreTheNearestExtendedValues) {
  // Neighbours one unit in the last place away are farther from the true values.
  EXPECT_EQ(kPiValue, 3.14159265358979323846264338327950288L);
  EXPECT_EQ(kHalfPiValue, 1.57079632679489661923132169163975144L);
  EXPECT_EQ(kZeroBound, 1e-16L);
}

// The values arrive through EvaluateOperation unchanged, so no step of the operation rounds them.
// The rows show an argument of magnitude kZeroBound counting as zero for arccotangent.
TEST(Constants, PiKeyAndActgGiveThemUnrounded) {
  fp::Environment env;
  const Number pi = *EvaluateOperation(kPi, 0, 0);
  EXPECT_EQ(SignificandOf(pi), SignificandOf(kPiValue));
  EXPECT_EQ(SignAndExponentOf(pi), 0x4000);
  EXPECT_EQ(SignificandOf(*EvaluateOperation(kArcCotangent, 0, 0)), SignificandOf(kHalfPiValue));
  EXPECT_EQ(*EvaluateOperation(kArcCotangent, -kZeroBound, 0), kHalfPiValue);
  EXPECT_EQ(*EvaluateOperation(kArcSine, 1, 0), kHalfPiValue);
  EXPECT_EQ(*EvaluateOperation(kArcCosine, -1, 0), kPiValue);
}

// Codes 0 and 37 lie outside the table and get an empty caption rather than an exception.
TEST(Captions, OneForEachCode) {
  EXPECT_EQ(OperationCaption(kAdd), "+");
  EXPECT_EQ(OperationCaption(kCylinderVolume), "cv");
  EXPECT_EQ(OperationCaption(kCoth), "ctgh");
  EXPECT_EQ(OperationCaption(0), "");
  EXPECT_EQ(OperationCaption(37), "");
}

// kGuard means EvaluateOperation returned an empty optional without throwing. kText rows are
// checked by their written text rather than by exact value, and kIntDivByZero stands for
// EDivByZero.
enum class Outcome { kValue, kText, kGuard, kInvalid, kZeroDivide, kOverflow, kIntDivByZero };

struct Row {
  const char* name;
  int code;
  Number a;
  Number b;
  Outcome outcome;
  Number value = 0;       // kValue: exactly this
  const char* text = "";  // kText: shown as this (decimal point)
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class Operation : public ::testing::TestWithParam<Row> {};

// got starts at kGuard and keeps it when the call returns no value. An exception of any type not
// caught below escapes and fails the test.
TEST_P(Operation, GivesValueOrFirstCondition) {
  const Row& r = GetParam();
  SeparatorScope separator('.');
  fp::Environment env;
  std::optional<Number> result;
  Outcome got = Outcome::kGuard;
  try {
    result = EvaluateOperation(r.code, r.a, r.b);
    // A returned value counts as kText only for rows that expect text, so a text row still fails
    // if it throws or returns nothing.
    if (result) got = r.outcome == Outcome::kText ? Outcome::kText : Outcome::kValue;
  } catch (const EInvalidOp&) {
    got = Outcome::kInvalid;
  } catch (const EZeroDivide&) {
    got = Outcome::kZeroDivide;
  } catch (const EOverflow&) {
    got = Outcome::kOverflow;
  } catch (const EDivByZero&) {
    got = Outcome::kIntDivByZero;
  }
  // ASSERT stops here so the checks below never dereference an absent result.
  ASSERT_EQ(got, r.outcome) << (result ? TextOfValue(*result) : std::string("no result"));
  if (r.outcome == Outcome::kValue) {
    EXPECT_EQ(*result, r.value) << TextOfValue(*result);
    // The sign is checked separately because EXPECT_EQ treats -0 and +0 as equal, and several rows
    // depend on the zero's sign.
    EXPECT_EQ(std::signbit(*result), std::signbit(r.value));
  }
  if (r.outcome == Outcome::kText) {
    EXPECT_EQ(TextOfValue(*result), r.text);
  }
  // Whatever happened, nothing is left raised for the next key press.
  EXPECT_EQ(std::fetestexcept(fp::kTrapped), 0);
}

Row Value(const char* name, int code, Number a, Number b, Number value) {
  return Row{name, code, a, b, Outcome::kValue, value};
}
Row Text(const char* name, int code, Number a, Number b, const char* text) {
  return Row{name, code, a, b, Outcome::kText, 0, text};
}
// value and text keep their defaults; only the outcome is checked.
Row Fails(const char* name, int code, Number a, Number b, Outcome outcome) {
  return Row{name, code, a, b, outcome};
}

using enum Outcome;

// Underflow is silent throughout. Div and Mod round both operands to 64-bit integers, ties to
// even, and the first operand is checked before the divisor. Sum keeps the low 32 bits of each
// operand: 4294967297 and 4294967299 become 1 and 3, and 1 + 2 + 3 = 6. From 2^63 on, sine and
// cosine give 0, tangent and cotangent report invalid, and secant and cosecant divide by zero.
const Row kRows[] = {
    Value("AddExact", kAdd, 2, 3, 5),
    Fails("AddOverflow", kAdd, kMax, kMax, kOverflow),
    Value("SubtractEqualGivesPlusZero", kSubtract, 0, 0, 0),
    Fails("SubtractOverflow", kSubtract, -kMax, kMax, kOverflow),
    Value("MultiplyUnderflowIsSilent", kMultiply, 1e-3000L, 1e-3000L, 0),
    Fails("MultiplyOverflow", kMultiply, 1e3000L, 1e3000L, kOverflow),
    Value("DivideExact", kDivide, 1, 4, 0.25L),
    Value("DivideZeroByNumberIsZero", kDivide, 0, 7, 0),
    Value("DivideMinusZeroByNumberIsMinusZero", kDivide, -0.0L, 7, -0.0L),
    Fails("DivideZeroByZeroInvalid", kDivide, 0, 0, kInvalid),
    Fails("DivideByZero", kDivide, 5, 0, kZeroDivide),
    Fails("DivideOverflow", kDivide, kMax, 0.5L, kOverflow),
    Value("SquareRootExact", kSquareRoot, 6.25L, 0, 2.5L),
    Value("SquareRootOfMinusZeroIsMinusZero", kSquareRoot, -0.0L, 0, -0.0L),
    Fails("SquareRootOfNegativeInvalid", kSquareRoot, -1e-4000L, 0, kInvalid),
    Fails("CubeOverflowsAtSquare", kCube, 1e2000L, 0, kOverflow),
    Value("CubeNegative", kCube, -3, 0, -27),
    Value("PowerZeroExponentOfZero", kPower, 0, 0, 1),
    Value("PowerZeroExponentOfHuge", kPower, 1e4000L, 0, 1),
    Value("PowerZeroBasePositiveFraction", kPower, 0, 2.5L, 0),
    Value("PowerMinusZeroBase", kPower, -0.0L, 3, 0),
    Fails("PowerZeroBaseNegativeWhole", kPower, 0, -1, kZeroDivide),
    Fails("PowerZeroBaseNegativeFraction", kPower, 0, -2.5L, kZeroDivide),
    Value("PowerOddNegative", kPower, -2, 3, -8),
    Value("PowerNegativeWholeExponent", kPower, 2, -3, 0.125L),
    Value("PowerLargestWholeExponentOfOne", kPower, 1, 2147483647, 1),
    Value("PowerLargestWholeExponentOfMinusOne", kPower, -1, 2147483647, -1),
    Fails("PowerBeyondWholeRangeOfNegativeInvalid", kPower, -1, 2147483648.0L, kInvalid),
    Fails("PowerNegativeBaseFractionInvalid", kPower, -8, 0.5L, kInvalid),
    Value("PowerLargeWholeUnderflowsSilently", kPower, 0.5L, 2147483647, 0),
    Fails("PowerLargeWholeOverflows", kPower, 2, 2147483647, kOverflow),
    Fails("PowerReciprocalOfOverflow", kPower, 10, -5000, kOverflow),
    Fails("PowerReciprocalOfUnderflowDividesByZero", kPower, 1e-3000L, -2, kZeroDivide),
    Value("PowerExactByMultiplication", kPower, 3, 40, 12157665459056928801.0L),
    Text("PowerFraction", kPower, 2, 0.5L, "1.4142135623731"),
    Fails("PowerFractionOverflowsAtExp", kPower, 10, 5000.5L, kOverflow),
    Fails("PowerFractionOverflowsAtProduct", kPower, 1e4000L, 1e4931L, kOverflow),
    Value("Log2Exact", kLog2, 1024, 0, 10),
    Value("Log2OfSmallestDenormal", kLog2, kDenormal, 0, -16445),
    Fails("Log2GuardZero", kLog2, 0, 0, kGuard),
    Fails("LnGuardMinusZero", kLn, -0.0L, 0, kGuard),
    Fails("LnGuardNegative", kLn, -1, 0, kGuard),
    Value("LnOfOne", kLn, 1, 0, 0),
    Fails("Log10GuardNegative", kLog10, -100, 0, kGuard),
    Value("ExpOfZero", kExp, 0, 0, 1),
    Fails("ExpOverflow", kExp, 11357, 0, kOverflow),
    Text("ExpLargestFinite", kExp, 11356, 0, "7.04914579998566E4931"),
    Value("ExpUnderflowSilent", kExp, -12000, 0, 0),
    Value("PercentDividesFirst", kPercent, 50, 200, 100),
    Fails("PercentOverflow", kPercent, 1e4900L, 1e100L, kOverflow),
    Value("DivTruncates", kDiv, -7, 2, -3),
    Value("DivRoundsTiesToEven", kDiv, 2.5L, 1, 2),
    Value("DivMostNegativeByMinusOneWraps", kDiv, -kTwoTo63, -1, -kTwoTo63),
    Value("DivMostNegativeByOne", kDiv, -kTwoTo63, 1, -kTwoTo63),
    Value("DivByMinusOne", kDiv, 7, -1, -7),
    Value("ModMostNegativeByMinusOneIsZero", kMod, -kTwoTo63, -1, 0),
    Value("ModSignOfFirst", kMod, -7, 2, -1),
    Value("ModNegativeDivisor", kMod, 7, -2, 1),
    Value("ModLargest", kMod, kTwoTo63 - 1, 10, 7),
    Fails("DivByRoundedZero", kDiv, 7, 0.4L, kIntDivByZero),
    Fails("ModByZero", kMod, 7, 0, kIntDivByZero),
    Fails("DivFirstOperandOutOfRangeBeforeZeroDivisor", kDiv, kTwoTo63, 0, kInvalid),
    Fails("DivSecondOperandOutOfRange", kDiv, 1, -1e19L, kInvalid),
    Value("RoundTieToEvenDown", kRound, 2.5L, 0, 2),
    Value("RoundTieToEvenUp", kRound, 3.5L, 0, 4),
    Value("RoundNegativeTie", kRound, -2.5L, 0, -2),
    Value("RoundHalf", kRound, 0.5L, 0, 0),
    Value("RoundLargest", kRound, kTwoTo63 - 1, 0, kTwoTo63 - 1),
    Value("RoundTieBelowLargestToEven", kRound, kTwoTo63 - 1.5L, 0, kTwoTo63 - 2),
    Fails("RoundTieUpToTwoTo63Invalid", kRound, kTwoTo63 - 0.5L, 0, kInvalid),
    Fails("RoundTwoTo63Invalid", kRound, kTwoTo63, 0, kInvalid),
    Value("RoundMostNegative", kRound, -kTwoTo63, 0, -kTwoTo63),
    Value("RoundTieAboveMostNegativeToEven", kRound, -kTwoTo63 + 0.5L, 0, -kTwoTo63),
    Fails("RoundBelowMostNegativeInvalid", kRound, -kTwoTo63 - 1, 0, kInvalid),
    Fails("RoundInfinityInvalid", kRound, std::numeric_limits<Number>::infinity(), 0, kInvalid),
    Fails("RoundNaNInvalid", kRound, std::numeric_limits<Number>::quiet_NaN(), 0, kInvalid),
    Value("PiIgnoresOperands", kPi, 1e4000L, -1e4000L, kPiValue),
    Value("SumOfLow32Bits", kSum, 4294967297.0L, 4294967299.0L, 6),
    Value("SumFirstWrapsToMostNegative", kSum, 2147483648.0L, 2147483648.0L, -2147483648.0L),
    Fails("SumOutOfRange", kSum, -1e19L, 5, kInvalid),
    Value("ReciprocalExact", kReciprocal, -8, 0, -0.125L),
    Fails("ReciprocalGuardZero", kReciprocal, 0, 0, kGuard),
    Fails("ReciprocalGuardMinusZero", kReciprocal, -0.0L, 0, kGuard),
    Fails("ReciprocalOfDenormalOverflows", kReciprocal, kDenormal, 0, kOverflow),
    Value("HypotenuseExact", kHypotenuse, 5, 12, 13),
    Fails("HypotenuseSquareOverflowsUnscaled", kHypotenuse, 1e2500L, 1e2500L, kOverflow),
    Value("HypotenuseSquaresUnderflowUnscaled", kHypotenuse, 1e-3000L, 1e-3000L, 0),
    Text("CylinderVolume", kCylinderVolume, 2, 3, "37.6991118430775"),
    Fails("CylinderVolumeOverflowsAtHeight", kCylinderVolume, 1e2000L, 1e2000L, kOverflow),
    Value("SecantOfZero", kSecant, 0, 0, 1),
    Fails("SecantAtTwoTo63DividesByZero", kSecant, kTwoTo63, 0, kZeroDivide),
    Fails("CosecantAtMinusTwoTo63DividesByZero", kCosecant, -kTwoTo63, 0, kZeroDivide),
    Fails("CosecantOfZero", kCosecant, 0, 0, kZeroDivide),
    Fails("CosecantOfDenormalOverflows", kCosecant, kDenormal, 0, kOverflow),
    Value("SineOfZero", kSine, -0.0L, 0, -0.0L),
    Value("SineAtTwoTo63IsZero", kSine, kTwoTo63, 0, 0),
    Value("CosineAtMinusTwoTo63IsZero", kCosine, -kTwoTo63, 0, 0),
    Value("CosineOfHugeIsZero", kCosine, 1e4000L, 0, 0),
    Text("SineJustBelowTwoTo63", kSine, kTwoTo63 - 1, 0, "0.530335266220224"),
    Text("CosineJustBelowTwoTo63", kCosine, kTwoTo63 - 1, 0, "0.847788007348019"),
    Text("TangentJustBelowTwoTo63", kTangent, kTwoTo63 - 1, 0, "0.625551743624182"),
    Fails("TangentAtTwoTo63Invalid", kTangent, kTwoTo63, 0, kInvalid),
    Fails("CotangentAtTwoTo63InvalidNotZeroDivide", kCotangent, -kTwoTo63, 0, kInvalid),
    Fails("CotangentOfZero", kCotangent, 0, 0, kZeroDivide),
    Fails("CotangentOfDenormalOverflows", kCotangent, kDenormal, 0, kOverflow),
    Fails("ArcSineOutside", kArcSine, 1.0000000001L, 0, kInvalid),
    Fails("ArcSineOfHugeOverflowsAtSquare", kArcSine, 1e3000L, 0, kOverflow),
    Fails("ArcCosineOutside", kArcCosine, -2, 0, kInvalid),
    Value("ArcCosineOfOne", kArcCosine, 1, 0, 0),
    Value("ArcCotangentAtZeroBoundIsHalfPi", kArcCotangent, kZeroBound, 0, kHalfPiValue),
    Text("ArcCotangentNegative", kArcCotangent, -1, 0, "-0.785398163397448"),
    Text("ArcTangentLarge", kArcTangent, -1e10L, 0, "-1.5707963266949"),
    Value("HyperbolicSineAtZeroBound", kSinh, -kZeroBound, 0, 0),
    Text("HyperbolicSineNegative", kSinh, -2, 0, "-3.62686040784702"),
    Text("HyperbolicSineLargestFinite", kSinh, 11356, 0, "3.52457289999283E4931"),
    Fails("HyperbolicSineOverflowsAtExp", kSinh, 11357, 0, kOverflow),
    Value("HyperbolicCosineAtZeroBound", kCosh, kZeroBound, 0, 1),
    Fails("HyperbolicCosineOverflowsAtSecondExp", kCosh, -11357, 0, kOverflow),
    Value("HyperbolicTangentLarge", kTanh, 11000, 0, 1),
    Value("HyperbolicTangentLargeNegative", kTanh, -11000, 0, -1),
    Fails("HyperbolicTangentOverflowNotInvalid", kTanh, 12000, 0, kOverflow),
    Fails("HyperbolicCotangentAtZeroBound", kCoth, kZeroBound, 0, kZeroDivide),
    Fails("HyperbolicCotangentOfZero", kCoth, 0, 0, kZeroDivide),
    Value("HyperbolicCotangentLarge", kCoth, 11000, 0, 1),
};

// Each row becomes a test named after the row.
INSTANTIATE_TEST_SUITE_P(ByCode, Operation, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// kHalfPiValue is not exactly half pi, so the tangent there and at its neighbours is huge but
// finite.
TEST(Operation, TangentNextToHalfPiIsLargeAndFinite) {
  fp::Environment env;
  for (Number x : {kHalfPiValue, std::nextafter(kHalfPiValue, 0.0L),
                   std::nextafter(kHalfPiValue, 2.0L), -kHalfPiValue}) {
    const Number t = *EvaluateOperation(kTangent, x, 0);
    EXPECT_TRUE(std::isfinite(t)) << static_cast<double>(x);
    EXPECT_GT(std::fabs(t), 1e18L) << static_cast<double>(x);
  }
}

// Codes outside the table throw std::out_of_range rather than returning a guard result.
TEST(Operation, UnknownCodeIsRejected) {
  fp::Environment env;
  EXPECT_THROW(EvaluateOperation(0, 1, 1), std::out_of_range);
  EXPECT_THROW(EvaluateOperation(37, 1, 1), std::out_of_range);
}

TEST(Factorial, SmallWholeArgumentsExact) {
  fp::Environment env;
  Number expected = 1;
  for (int n = 1; n <= 25; ++n) {
    expected *= n;  // exact up to 25!: its odd part has fewer than 64 bits
    EXPECT_EQ(Factorial(n), expected) << n;
  }
}

// Any argument not above zero, including -0, huge negatives and minus infinity, gives 1.
TEST(Factorial, NotPositiveGivesOne) {
  fp::Environment env;
  EXPECT_EQ(Factorial(0), 1);
  EXPECT_EQ(Factorial(-0.0L), 1);
  EXPECT_EQ(Factorial(-1e4000L), 1);
  EXPECT_EQ(Factorial(-std::numeric_limits<Number>::infinity()), 1);
}

// The chain multiplies x, x-1, ... while the factor stays above zero: 2,5 gives 2,5 * 1,5 * 0,5 =
// 1,875, and 0,5 or a denormal give themselves.
TEST(Factorial, FractionEndsWithFactorBelowOne) {
  fp::Environment env;
  EXPECT_EQ(Factorial(2.5L), 1.875L);
  EXPECT_EQ(Factorial(3.5L), 6.5625L);
  EXPECT_EQ(Factorial(0.5L), 0.5L);
  EXPECT_EQ(Factorial(kDenormal), kDenormal);
}

TEST(Factorial, MultipliesSmallestFactorFirst) {
  fp::Environment env;
  // The same chain of roundings as a plain loop over the subtraction chain, smallest first.
  for (Number x : {170.3L, 1000.77L, 1754.0L, 1754.5L, 37.000000000000001L}) {
    // 1760 slots suffice because the largest x here, 1754,5, has 1755 factors.
    Number factors[1760];
    int n = 0;
    for (Number f = x; f > 0; f -= 1) factors[n++] = f;
    Number product = 1;
    while (n > 0) product *= factors[--n];
    EXPECT_EQ(Factorial(x), product) << static_cast<double>(x);
  }
}

// 2^64 and infinity must throw even though subtracting 1 leaves them unchanged, so Factorial
// cannot get their result by running the chain to its end.
TEST(Factorial, OverflowFrom1755AndAtOnceFrom1760) {
  fp::Environment env;
  EXPECT_TRUE(std::isfinite(Factorial(1754)));
  EXPECT_GT(Factorial(1754), 1e4930L);
  EXPECT_THROW(Factorial(1755), EOverflow);
  EXPECT_THROW(Factorial(1759.5L), EOverflow);
  EXPECT_THROW(Factorial(1760), EOverflow);
  EXPECT_THROW(Factorial(18446744073709551616.0L), EOverflow);  // 2^64: x - 1 == x
  EXPECT_THROW(Factorial(kMax), EOverflow);
  EXPECT_THROW(Factorial(std::numeric_limits<Number>::infinity()), EOverflow);
}

struct SumRow {
  const char* name;
  std::int32_t first;
  std::int32_t last;
  std::int32_t sum;
};

void PrintTo(const SumRow& row, std::ostream* os) { *os << row.name; }

class RangeSumOf : public ::testing::TestWithParam<SumRow> {};

// Reversed ranges sum to 0. Example: 1 to 100000 gives 5000050000, minus 2^32 is 705082704. The
// full range cancels in pairs down to kMin32.
TEST_P(RangeSumOf, WrapsModulo2To32) {
  EXPECT_EQ(RangeSum(GetParam().first, GetParam().last), GetParam().sum);
}

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

const SumRow kSums[] = {
    {"OneToHundred", 1, 100, 5050},
    {"Reversed", 5, 1, 0},
    {"ReversedAcrossSign", 1, -1, 0},
    {"SingleTerm", -42, -42, -42},
    {"Symmetric", -100, 100, 0},
    {"WrapsOnce", 1, 100000, 705082704},
    {"FullRange", kMin32, kMax32, kMin32},
    {"AllNegative", kMin32, -1, -1073741824},
    {"AllNonNegative", 0, kMax32, -1073741824},
    {"SmallestAlone", kMin32, kMin32, kMin32},
    {"LargestAlone", kMax32, kMax32, kMax32},
    {"LargestPair", kMax32 - 1, kMax32, -3},
    {"SmallestPair", kMin32, kMin32 + 1, 1},
    {"OddCountNegative", -6, -2, -20},
    {"EvenCountNegative", -5, -2, -14},
};
INSTANTIATE_TEST_SUITE_P(Ranges, RangeSumOf, ::testing::ValuesIn(kSums),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks each prefix sum against wrapped unsigned addition, near both ends of the 32-bit range and
// around zero.
TEST(RangeSum, AgreesWithWrappedAdditionNearTheEnds) {
  for (std::int32_t first : {kMin32, kMin32 + 1, -1001, -3, 0, 7, kMax32 - 1500}) {
    std::uint32_t running = 0;
    // last is 64-bit so the loop can reach kMax32 and stop without overflowing.
    for (std::int64_t last = first; last <= first + 1500 && last <= kMax32; ++last) {
      running += static_cast<std::uint32_t>(static_cast<std::int32_t>(last));
      ASSERT_EQ(RangeSum(first, static_cast<std::int32_t>(last)),
                static_cast<std::int32_t>(running))
          << first << " ... " << last;
    }
  }
}

// The value is rounded to a 64-bit integer and only its low 32 bits are kept: 2^31 becomes kMin32,
// -2^63 becomes 0 and 2^63-1 becomes -1. Only 2^63 itself, outside the 64-bit range, is invalid.
TEST(RoundToInt32, KeepsLow32Bits) {
  fp::Environment env;
  EXPECT_EQ(RoundToInt32(2147483648.0L), kMin32);
  EXPECT_EQ(RoundToInt32(4294967295.0L), -1);
  EXPECT_EQ(RoundToInt32(-4294967297.0L), -1);
  EXPECT_EQ(RoundToInt32(-kTwoTo63), 0);
  EXPECT_EQ(RoundToInt32(kTwoTo63 - 1), -1);
  EXPECT_THROW(RoundToInt32(kTwoTo63), EInvalidOp);
}

// Libraries may leave flags behind on paths that raise nothing; the operations must not
// report such a leftover as a failure of a valid argument.
TEST(Operation, ValidArgumentsRaiseNothingAcrossDomains) {
  fp::Environment env;
  for (int i = -2000; i <= 2000; ++i) {
    // A cubic spread gives x from about -9,4 to 9,4, dense near zero.
    const Number x = i * 0.0007L + static_cast<Number>(i) * i * i * 1e-9L;
    for (int code : {kSine, kCosine, kTangent, kArcTangent, kArcCotangent, kSinh, kCosh, kTanh,
                     kExp, kSecant}) {
      EXPECT_NO_THROW(EvaluateOperation(code, x, 0))
          << OperationCaption(code) << " " << static_cast<double>(x);
    }
    if (std::fabs(x) <= 1) {
      EXPECT_NO_THROW(EvaluateOperation(kArcSine, x, 0)) << static_cast<double>(x);
      EXPECT_NO_THROW(EvaluateOperation(kArcCosine, x, 0)) << static_cast<double>(x);
    }
    // Magnitudes from 0,8 to 1,2 times 2^62, large but still below 2^63, where sine and tangent
    // stop computing normally.
    const Number big = std::ldexp(1.0L + i * 1e-4L, 62) * (i < 0 ? -1 : 1);
    EXPECT_NO_THROW(EvaluateOperation(kSine, big, 0)) << static_cast<double>(big);
    EXPECT_NO_THROW(EvaluateOperation(kTangent, big, 0)) << static_cast<double>(big);
    // Positive arguments from about 2^-16000 to 2^16000 cover nearly the whole normal exponent
    // range.
    const Number positive = std::ldexp(1.0L + (i + 2000) * 1e-4L, i * 8);
    for (int code : {kLog2, kLn, kLog10, kSquareRoot}) {
      EXPECT_NO_THROW(EvaluateOperation(code, positive, 0)) << OperationCaption(code);
    }
    EXPECT_NO_THROW(EvaluateOperation(kPower, positive, 0.37L)) << static_cast<double>(positive);
    // The two legs sum to 1, so the hypotenuse stays small across the whole sweep.
    EXPECT_NO_THROW(EvaluateOperation(kHypotenuse, x, 1 - x));
  }
}

}  // namespace
}  // namespace zerdan
