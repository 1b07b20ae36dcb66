#pragma once

#include "engine/decimal_separator.h"

namespace zerdan::testing {

// Sets the decimal separator for one test and puts the previous one back, so no test depends on
// another's setting or on the machine's locale.
class SeparatorScope {
 public:
  explicit SeparatorScope(char separator) : saved_(DecimalSeparator()) {
    SetDecimalSeparator(separator);
  }
  ~SeparatorScope() { SetDecimalSeparator(saved_); }
  SeparatorScope(const SeparatorScope&) = delete;
  SeparatorScope& operator=(const SeparatorScope&) = delete;

 private:
  char saved_;
};

}  // namespace zerdan::testing
