// Arbitrary bytes into TextToNumber; whatever reads must write, read back and write the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/convert.h"
#include "engine/decimal_separator.h"
#include "engine/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte only picks the decimal separator, so one input tests both separators on the
  // same text.
  zerdan::SetDecimalSeparator((data[0] & 1) ? ',' : '.');
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  long double value;
  const bool reads = zerdan::TextToNumber(text, value);
  try {
    const long double v = zerdan::ValueOfText(text);
    // ValueOfText must return exactly where TextToNumber reads; empty text alone may return
    // without reading.
    if (!reads && !text.empty()) std::abort();
    // NaN never equals itself, so two NaNs count as agreeing.
    if (reads && !(v == value || (v != v && value != value))) std::abort();
  } catch (const zerdan::EConvertError&) {
    if (reads) std::abort();
  }
  if (!reads) return 0;

  // Round trip: the text must be non-empty, within kMaxTextOfValue, readable again, and rewrite
  // identically.
  const std::string shown = zerdan::TextOfValue(value);
  if (shown.empty() || shown.size() > zerdan::kMaxTextOfValue) std::abort();
  long double back;
  if (!zerdan::TextToNumber(shown, back)) std::abort();
  if (zerdan::TextOfValue(back) != shown) std::abort();
  return 0;
}
