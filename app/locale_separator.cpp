/*
 * Turns the locale's decimal point into the single-byte separator the engine takes.
 */
#include "app/locale_separator.h"

#include <QString>

#include "engine/decimal_separator.h"

namespace zerdan::app {

char SeparatorOfLocale(const QLocale& locale) {
  const QString point = locale.decimalPoint();
  if (point.size() != 1) return '.';
  const char16_t c = point.at(0).unicode();
  // Control characters, space and anything outside printable ASCII fall back to '.'.
  if (c <= 0x20 || c >= 0x7F) return '.';
  return static_cast<char>(c);
}

void ApplySystemDecimalSeparator() { SetDecimalSeparator(SeparatorOfLocale(QLocale::system())); }

}  // namespace zerdan::app
