#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/number.h"

namespace zerdan {

// The operation keys' codes (their Tag).
// clang-format off
enum OperationCode : std::uint8_t {
  kAdd = 1, kSubtract, kMultiply, kDivide, kSquare, kSquareRoot, kFactorial, kCube, kPower,
  kLog2, kLn, kLog10, kExp, kPercent, kDiv, kMod, kPi, kRound, kSum, kReciprocal, kHypotenuse,
  kCylinderVolume, kSecant, kCosecant, kSine, kCosine, kTangent, kCotangent, kArcSine,
  kArcCosine, kArcTangent, kArcCotangent, kSinh, kCosh, kTanh, kCoth,
};
// clang-format on
inline constexpr int kOperationCount = 36;

// The caption of operation key `code` (1 ... 36), e.g. "sqrt"; empty for any other code.
std::string_view OperationCaption(int code) noexcept;

// A normal extended value from its biased exponent and its 64-bit significand (integer bit
// included). Every step is exact, so the constants below are the very bit patterns given.
constexpr Number ExtendedFromBits(int biased_exponent, std::uint64_t significand) {
  Number v = static_cast<Number>(significand);
  for (int e = biased_exponent - 16383 - 63; e > 0; --e) v *= 2;
  for (int e = biased_exponent - 16383 - 63; e < 0; ++e) v /= 2;
  return v;
}

// pi and pi/2 nearest to their true values, and the zero test bound of "actg" and the
// hyperbolic operations (the extended value nearest 1e-16).
inline constexpr Number kPiValue = ExtendedFromBits(0x4000, 0xC90FDAA22168C235u);
inline constexpr Number kHalfPiValue = ExtendedFromBits(0x3FFF, 0xC90FDAA22168C235u);
inline constexpr Number kZeroBound = ExtendedFromBits(0x3FC9, 0xE69594BEC44DE15Bu);
// 2^63: the first magnitude outside the signed 64-bit range, and where the sine and cosine stop
// reducing their argument.
inline constexpr Number kTwoTo63 = ExtendedFromBits(0x403E, 0x8000000000000000u);

// Operation `code` (1 ... 36) of a = Operand1 and b = Operand2, under the caller's
// floating-point environment. Nothing when the operation's guard fails (the display then stays
// as it is); EMathError or EDivByZero for the conditions that end "=" with its error report.
std::optional<Number> EvaluateOperation(int code, Number a, Number b);

// x rounded to the nearest integer, ties to even; EInvalidOp outside -2^63 ... 2^63 - 1
// (and for NaN).
std::int64_t RoundToInt64(Number x);
// The low 32 bits of RoundToInt64(x), as a signed value.
std::int32_t RoundToInt32(Number x);

// The power rule of "Xn", shared by the formula's "^": 1 for a zero exponent, 0 for a zero base
// and a positive exponent, IntegerPower for a whole exponent up to 2147483647 in magnitude, else
// e^(exponent × ln base). Raises EInvalidOp, EZeroDivide or EOverflow.
Number Power(Number base, Number exponent);
// x^n by squaring and multiplying over the bits of |n|, lowest first; 1 / x^|n| for n below 0.
Number IntegerPower(Number x, std::int32_t n);

// "sin" and "cos": 0 from a magnitude of 2^63 on, where the argument is no longer reduced.
Number Sine(Number a);
Number Cosine(Number a);

Number Factorial(Number x);
std::int32_t RangeSum(std::int32_t first, std::int32_t last);
Number Hypotenuse(Number a, Number b);
Number CylinderVolume(Number radius, Number height);

}  // namespace zerdan
