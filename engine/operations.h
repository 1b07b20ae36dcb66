#pragma once

#include <cstdint>
#include <optional>

#include "engine/number.h"

namespace zerdan {

// The operation keys' codes (their Tag).
enum OperationCode : std::uint8_t {
  kAdd = 1, kSubtract, kMultiply, kDivide, kSquare, kSquareRoot, kFactorial, kCube, kPower,
  kLog2, kLn, kLog10, kExp, kPercent, kDiv, kMod, kPi, kRound, kSum, kReciprocal, kHypotenuse,
  kCylinderVolume, kSecant, kCosecant, kSine, kCosine, kTangent, kCotangent, kArcSine,
  kArcCosine, kArcTangent, kArcCotangent, kSinh, kCosh, kTanh, kCoth,
};
inline constexpr int kOperationCount = 36;

// Operation `code` (1 ... 36) of a = Operand1 and b = Operand2, under the caller's
// floating-point environment. Nothing when the operation's guard fails (the display then stays
// as it is); EMathError or EDivByZero for the conditions that end "=" with its error report.
std::optional<Number> EvaluateOperation(int code, Number a, Number b);

Number Factorial(Number x);
std::int32_t RangeSum(std::int32_t first, std::int32_t last);
Number Hypotenuse(Number a, Number b);
Number CylinderVolume(Number radius, Number height);

}  // namespace zerdan
