#include "engine/operations.h"

#include <cmath>
#include <stdexcept>

#include "engine/errors.h"
#include "engine/fenv.h"

namespace zerdan {

namespace {

using fp::Checked;

constexpr Number kHundred = 100;
// The largest exponent magnitude the power rule multiplies out.
constexpr Number kLargestWholeExponent = 2147483647;
// From here on every factorial overflows, so the product is not formed at all.
constexpr Number kFactorialOverflowFrom = 1760;

// The zero test of "actg" and the hyperbolic keys; NaN is not zero.
bool IsNearZero(Number x) { return std::islessequal(std::fabs(x), kZeroBound); }

// The trigonometric keys reduce arguments below 2^63 only; beyond, "sin" and "cos" give 0.
// (Comparisons here and below are the quiet ones: a NaN must not leave a flag behind.)
bool BeyondReduction(Number a) { return std::isgreaterequal(std::fabs(a), kTwoTo63); }

Number Tangent(Number a) {
  if (BeyondReduction(a)) throw EInvalidOp();
  return Checked(std::tan(a));
}

// e^a first, then e^-a, each checked, so an overflow is reported at the exponential.
Number HyperbolicSine(Number a) {
  if (IsNearZero(a)) return 0;
  const Number up = Checked(std::exp(a));
  const Number down = Checked(std::exp(-a));
  return Checked(Checked(up - down) / 2);
}

Number HyperbolicCosine(Number a) {
  if (IsNearZero(a)) return 1;
  const Number up = Checked(std::exp(a));
  const Number down = Checked(std::exp(-a));
  return Checked(Checked(up + down) / 2);
}

Number HyperbolicTangent(Number a) {
  if (IsNearZero(a)) return 0;
  const Number sinh = HyperbolicSine(a);
  const Number cosh = HyperbolicCosine(a);
  return Checked(sinh / cosh);
}

// "asin" and "acos" share the root of 1 - a^2; a beyond 1 in magnitude makes the root invalid.
Number RootOfOneMinusSquare(Number a) {
  const Number square = Checked(a * a);
  const Number rest = Checked(1 - square);
  return Checked(std::sqrt(rest));
}

// Truncating quotient or remainder of the rounded operands. The one quotient beyond 64 bits,
// -2^63 div -1, wraps to -2^63; the machine division would trap there, so -1 is done apart.
Number IntegerDivision(Number a, Number b, bool remainder) {
  const std::int64_t x = RoundToInt64(a);
  const std::int64_t y = RoundToInt64(b);
  if (y == 0) throw EDivByZero();
  if (y == -1) {
    if (remainder) return 0;
    return static_cast<Number>(static_cast<std::int64_t>(0u - static_cast<std::uint64_t>(x)));
  }
  return static_cast<Number>(remainder ? x % y : x / y);
}

constexpr std::string_view kCaptions[kOperationCount] = {
    "+",   "-",   "*",   "/",   "sqr",  "sqrt", "fact", "X3",   "Xn",   "lg2",  "ln",  "lg10",
    "exp", "%",   "div", "mod", "Pi",   "R",    "sum",  "1/x",  "hyp",  "cv",   "sec", "csc",
    "sin", "cos", "tg",  "ctg", "asin", "acos", "atg",  "actg", "sinh", "cosh", "tgh", "ctgh",
};

}  // namespace

std::string_view OperationCaption(int code) noexcept {
  return code >= 1 && code <= kOperationCount ? kCaptions[code - 1] : std::string_view();
}

Number Sine(Number a) { return BeyondReduction(a) ? 0 : Checked(std::sin(fp::Pin(a))); }
Number Cosine(Number a) { return BeyondReduction(a) ? 0 : Checked(std::cos(fp::Pin(a))); }

Number IntegerPower(Number x, std::int32_t n) {
  // The magnitude as unsigned, so that the most negative n needs no special case.
  std::uint32_t bits = n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
  Number result = 1;
  Number square = fp::Pin(x);
  while (bits != 0) {
    if (bits & 1u) result = Checked(result * square);
    bits >>= 1;
    // Only between bits: a square after the last one could overflow for nothing.
    if (bits != 0) square = Checked(square * square);
  }
  return n < 0 ? Checked(1 / result) : result;
}

Number Power(Number base, Number exponent) {
  base = fp::Pin(base);
  exponent = fp::Pin(exponent);
  if (exponent == 0) return 1;
  if (base == 0 && std::isgreater(exponent, 0)) return 0;
  // For a finite exponent this is "exponent minus exponent truncated is 0", without the invalid
  // subtraction an infinite one would raise.
  if (exponent == std::trunc(exponent) &&
      std::islessequal(std::fabs(exponent), kLargestWholeExponent)) {
    return IntegerPower(base, static_cast<std::int32_t>(exponent));
  }
  const Number log = Checked(std::log(base));
  const Number product = Checked(exponent * log);
  return Checked(std::exp(product));
}

std::int64_t RoundToInt64(Number x) {
  // The environment rounds to nearest, ties to even; nearbyint raises no inexact.
  const Number r = std::nearbyint(fp::Pin(x));
  if (!(std::isgreaterequal(r, -kTwoTo63) && std::isless(r, kTwoTo63))) throw EInvalidOp();
  return static_cast<std::int64_t>(r);
}

std::int32_t RoundToInt32(Number x) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(RoundToInt64(x)));
}

Number Factorial(Number x) {
  x = fp::Pin(x);
  if (!std::isgreater(x, 0)) return 1;
  if (std::isgreaterequal(x, kFactorialOverflowFrom)) throw EOverflow();
  // The factors x, x - 1, ... down to the last one above 0 are all exact below 1760, so they
  // can be made upward from the smallest, x - (ceil(x) - 1), by adding 1: the same values, in
  // the order they are multiplied, without storing any of them.
  const Number count = std::ceil(x);
  Number factor = x - (count - 1);
  Number product = 1;
  for (int left = static_cast<int>(count);;) {
    product = Checked(product * factor);
    if (--left == 0) break;
    factor += 1;
  }
  return product;
}

std::int32_t RangeSum(std::int32_t first, std::int32_t last) {
  if (last < first) return 0;
  // (first + last) * count / 2, modulo 2^32. Of count and first + last one is even (their sum,
  // 2 last + 1, is odd), so halving that one first keeps the product exact modulo 2^32.
  const std::int64_t count = std::int64_t{last} - first + 1;  // 1 ... 2^32
  const std::int64_t ends = std::int64_t{first} + last;       // -2^32 ... 2^32 - 2
  std::uint32_t x;
  std::uint32_t y;
  if (count % 2 == 0) {
    x = static_cast<std::uint32_t>(count / 2);
    y = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ends));
  } else {
    x = static_cast<std::uint32_t>(count);
    y = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ends / 2));
  }
  return static_cast<std::int32_t>(x * y);
}

Number Hypotenuse(Number a, Number b) {
  a = fp::Pin(a);
  b = fp::Pin(b);
  const Number a2 = Checked(a * a);
  const Number b2 = Checked(b * b);
  const Number sum = Checked(a2 + b2);
  return Checked(std::sqrt(sum));
}

Number CylinderVolume(Number radius, Number height) {
  radius = fp::Pin(radius);
  height = fp::Pin(height);
  const Number base = Checked(kPiValue * radius);
  const Number area = Checked(base * radius);
  return Checked(area * height);
}

std::optional<Number> EvaluateOperation(int code, Number a, Number b) {
  a = fp::Pin(a);
  b = fp::Pin(b);
  switch (code) {
    case kAdd:
      return Checked(a + b);
    case kSubtract:
      return Checked(a - b);
    case kMultiply:
      return Checked(a * b);
    case kDivide:
      // With a = 0 the quotient is the one chosen for that case: 0 for b != 0, and 0 / 0 is
      // the invalid operation.
      return Checked(a / b);
    case kSquare:
      return Checked(a * a);
    case kSquareRoot:
      return Checked(std::sqrt(a));
    case kFactorial:
      return Factorial(a);
    case kCube:
      return Checked(Checked(a * a) * a);
    case kPower:
      return Power(a, b);
    case kLog2:
      if (!std::isgreater(a, 0)) return std::nullopt;
      return Checked(std::log2(a));
    case kLn:
      if (!std::isgreater(a, 0)) return std::nullopt;
      return Checked(std::log(a));
    case kLog10:
      if (!std::isgreater(a, 0)) return std::nullopt;
      return Checked(std::log10(a));
    case kExp:
      return Checked(std::exp(a));
    case kPercent:
      return Checked(Checked(a / kHundred) * b);
    case kDiv:
      return IntegerDivision(a, b, false);
    case kMod:
      return IntegerDivision(a, b, true);
    case kPi:
      return kPiValue;
    case kRound:
      return static_cast<Number>(RoundToInt64(a));
    case kSum: {
      const std::int32_t first = RoundToInt32(a);
      const std::int32_t last = RoundToInt32(b);
      return static_cast<Number>(RangeSum(first, last));
    }
    case kReciprocal:
      if (a == 0) return std::nullopt;
      return Checked(1 / a);
    case kHypotenuse:
      return Hypotenuse(a, b);
    case kCylinderVolume:
      return CylinderVolume(a, b);
    case kSecant:
      return Checked(1 / Cosine(a));
    case kCosecant:
      return Checked(1 / Sine(a));
    case kSine:
      return Sine(a);
    case kCosine:
      return Cosine(a);
    case kTangent:
      return Tangent(a);
    case kCotangent:
      return Checked(1 / Tangent(a));
    case kArcSine:
      return Checked(std::atan2(a, RootOfOneMinusSquare(a)));
    case kArcCosine:
      return Checked(std::atan2(RootOfOneMinusSquare(a), a));
    case kArcTangent:
      return Checked(std::atan(a));
    case kArcCotangent:
      if (IsNearZero(a)) return kHalfPiValue;
      return Checked(std::atan(Checked(1 / a)));
    case kSinh:
      return HyperbolicSine(a);
    case kCosh:
      return HyperbolicCosine(a);
    case kTanh:
      return HyperbolicTangent(a);
    case kCoth:
      return Checked(1 / HyperbolicTangent(a));
    default:
      throw std::out_of_range("not an operation code");
  }
}

}  // namespace zerdan
