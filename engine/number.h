/*
 * Fixes Number as long double and refuses to compile where long double is not the x87 80-bit
 * extended format.
 */
#pragma once

#include <limits>

namespace zerdan {

// Every operand and result: the x87 80-bit extended format.
using Number = long double;

static_assert(std::numeric_limits<Number>::is_iec559, "Number must be an IEEE binary format");
static_assert(std::numeric_limits<Number>::digits == 64,
              "Number must have the 64-bit significand of the x87 extended format");
static_assert(std::numeric_limits<Number>::max_exponent == 16384 &&
                  std::numeric_limits<Number>::min_exponent == -16381,
              "Number must have the 15-bit exponent of the x87 extended format");
// The formatting copies ten bytes out of a Number, eight of significand and two of sign and
// exponent.
static_assert(sizeof(Number) >= 10, "Number must hold 80 bits");

}  // namespace zerdan
