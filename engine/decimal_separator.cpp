/*
 * Keeps the display's decimal separator in one atomic char; relaxed ordering makes only that
 * char's read and write atomic.
 */
#include "engine/decimal_separator.h"

#include <atomic>

namespace zerdan {

namespace {
std::atomic<char> current_separator{'.'};
}

char DecimalSeparator() noexcept { return current_separator.load(std::memory_order_relaxed); }

void SetDecimalSeparator(char separator) noexcept {
  current_separator.store(separator, std::memory_order_relaxed);
}

}  // namespace zerdan
