#include "engine/operations.h"

#include <stdexcept>

#include "engine/errors.h"
#include "engine/fenv.h"

namespace zerdan {

std::optional<Number> EvaluateOperation(int code, Number a, Number b) {
  a = fp::Pin(a);
  b = fp::Pin(b);
  switch (code) {
    case kAdd:
      return fp::Checked(a + b);
    case kSubtract:
      return fp::Checked(a - b);
    case kMultiply:
      return fp::Checked(a * b);
    case kDivide:
      return fp::Checked(a / b);
    default:
      throw EInvalidOp();
  }
}

}  // namespace zerdan
