#pragma once

#include <QLocale>

namespace zerdan::app {

// The display's decimal separator for a locale: its decimal point when that is one ASCII
// character, "." otherwise.
char SeparatorOfLocale(const QLocale& locale);

// Takes the separator of the user's regional settings.
void ApplySystemDecimalSeparator();

}  // namespace zerdan::app
