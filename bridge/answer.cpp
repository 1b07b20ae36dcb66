/*
 * Maps each office answer kind to a Number with one stateless function; text answers get up to two
 * readings.
 */
#include "bridge/answer.h"

#include <QLocale>
#include <QString>
#include <cmath>

#include "engine/convert.h"

namespace zerdan::bridge {

std::optional<Number> NumberOfAnswer(const OfficeAnswer& answer, const QLocale& locale) {
  switch (answer.kind) {
    case OfficeAnswer::Kind::Value:
    case OfficeAnswer::Kind::Date:
      return static_cast<Number>(answer.number);
    case OfficeAnswer::Kind::Truth:
      // Any nonzero stored number counts as true, so 2 gives -1 as well.
      return answer.number != 0 ? Number(-1) : Number(0);
    case OfficeAnswer::Kind::Empty:
      return Number(0);
    case OfficeAnswer::Kind::Text: {
      bool ok = false;
      double value = locale.toDouble(QString::fromUtf8(answer.text), &ok);
      // Only a finite locale reading is taken here; an infinite one stops below, anything else
      // goes on to TextToNumber.
      if (ok && std::isfinite(value)) return static_cast<Number>(value);
      if (std::isinf(value)) return std::nullopt;  // a number, but too large: no second reading
      Number number = 0;
      if (TextToNumber(answer.text, number)) return number;
      return std::nullopt;
    }
    case OfficeAnswer::Kind::Error:
      break;
  }
  return std::nullopt;
}

}  // namespace zerdan::bridge
