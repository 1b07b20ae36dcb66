#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/number.h"

namespace zerdan {

// The display text as a Number: the empty text is 0; anything else must read by TextToNumber,
// or EConvertError is thrown with "'<text>' is not a valid floating point value".
Number ValueOfText(std::string_view text);

// True when ValueOfText would take the text (the empty text included) rather than throw.
bool ReadsAsNumber(std::string_view text) noexcept;

// Strict reading of decimal text with the current decimal separator: blanks (spaces only),
// sign, digits, separator, digits, exponent, blanks. False for anything else and on overflow;
// `value` is then not to be used. Leaves the floating-point status flags clear.
bool TextToNumber(std::string_view text, Number& value) noexcept;

// The result text format: at most 15 significant digits, fixed notation from 1E-4 to below 1E15,
// scientific otherwise; "INF", "-INF", "NAN".
std::string TextOfValue(Number x);

// The same into a buffer of at least kMaxTextOfValue characters; returns the length written.
inline constexpr std::size_t kMaxTextOfValue = 23;
std::size_t TextOfValue(Number x, char* out) noexcept;

}  // namespace zerdan
