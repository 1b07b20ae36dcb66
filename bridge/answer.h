#pragma once

#include <optional>

#include "bridge/office_link.h"
#include "engine/number.h"

class QLocale;

namespace zerdan::bridge {

// The office's answer as a Number, or nothing when it is no number. A truth value is -1 or 0,
// a date its serial day count, an empty answer 0. A string is read with the user's `locale`
// and, if that finds no number in it, once more by TextToNumber; a string that overflows the
// locale's reading is no number.
std::optional<Number> NumberOfAnswer(const OfficeAnswer& answer, const QLocale& locale);

}  // namespace zerdan::bridge
