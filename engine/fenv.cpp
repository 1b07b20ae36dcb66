#include "engine/fenv.h"

#include <fpu_control.h>

#include "engine/errors.h"

namespace zerdan::fp {

namespace {

// x87: all exceptions masked (the flags do the reporting), 64-bit significand, round to nearest.
constexpr fpu_control_t kControlWord = _FPU_MASK_IM | _FPU_MASK_DM | _FPU_MASK_ZM | _FPU_MASK_OM |
                                       _FPU_MASK_UM | _FPU_MASK_PM | _FPU_EXTENDED | _FPU_RC_NEAREST;

}  // namespace

Environment::Environment() noexcept {
  std::fegetenv(&saved_);
  fpu_control_t cw = kControlWord;
  _FPU_SETCW(cw);
  std::fesetround(FE_TONEAREST);  // also sets the SSE rounding used by any double step
  ClearFlags();
}

Environment::~Environment() {
  asm volatile("" ::: "memory");
  std::fesetenv(&saved_);
}

void ThrowRaised(int raised) {
  ClearFlags();
  if (raised & FE_INVALID) throw EInvalidOp();
  if (raised & FE_DIVBYZERO) throw EZeroDivide();
  throw EOverflow();
}

}  // namespace zerdan::fp
