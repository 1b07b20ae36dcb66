/*
 * Maps a set of raised flags to one exception; a set without invalid or division-by-zero becomes
 * EOverflow.
 */
#include "engine/fenv.h"

#include "engine/errors.h"

namespace zerdan::fp {

void ThrowRaised(int raised) {
  ClearFlags();
  if (raised & FE_INVALID) throw EInvalidOp();
  if (raised & FE_DIVBYZERO) throw EZeroDivide();
  throw EOverflow();
}

}  // namespace zerdan::fp
