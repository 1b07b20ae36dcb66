#pragma once

namespace zerdan {

// The process-wide decimal separator of the display: "." until the application sets the one of
// the user's regional settings. Reads and writes are atomic, so a reader never sees a torn value.
char DecimalSeparator() noexcept;
void SetDecimalSeparator(char separator) noexcept;

}  // namespace zerdan
