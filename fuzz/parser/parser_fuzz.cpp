// Any text must end in a value or in one of the program's own exceptions: a crash, a sanitizer
// report, a hang or any other exception is a finding. The first byte picks the decimal separator.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/decimal_separator.h"
#include "engine/errors.h"
#include "parser/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  zerdan::SetDecimalSeparator((data[0] & 1) != 0 ? ',' : '.');
  const std::string_view formula(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    const zerdan::Number v = zerdan::EvaluateFormula(formula);
    // Every step is checked, so neither an infinity nor a NaN can come out.
    if (!std::isfinite(v)) __builtin_trap();
    // Nothing carries over from one evaluation to the next.
    const zerdan::Number again = zerdan::EvaluateFormula(formula);
    if (std::memcmp(&v, &again, 10) != 0) __builtin_trap();
  } catch (const zerdan::Exception&) {
  }
  return 0;
}
