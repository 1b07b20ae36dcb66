#pragma once

// The program's floating-point environment: 64-bit significand, rounding to nearest, and the
// invalid-operation, division-by-zero and overflow conditions turned into C++ exceptions.
//
// The conditions are read from the status flags rather than taken as hardware traps, so a
// failure is an ordinary exception thrown from ordinary code. The price is that the optimiser
// must not move arithmetic across a flag test: Pin() forces a value to be computed at that
// point, and Checked() pins its argument before it tests the flags.

#include <cfenv>

#include "engine/number.h"

namespace zerdan::fp {

// Establishes the environment for one computation (one key press, one formula) with every
// flag clear, and gives the caller's control settings back when it ends, also by an exception.
// It costs a few instructions when the settings are already the program's, as they normally are.
class Environment {
 public:
  Environment() noexcept;
  ~Environment();
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  unsigned short saved_control_;
  unsigned int saved_mxcsr_;
};

// Makes the value exist, computed, at this point of the program.
inline Number Pin(Number v) noexcept {
  asm volatile("" : "+t"(v));
  return v;
}

// Throws EInvalidOp, EZeroDivide or EOverflow (in that order of precedence) for a raised flag.
// The flags are cleared before the throw, so the next computation starts clean.
void ThrowRaised(int raised);

inline constexpr int kTrapped = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// The raised status flags of the x87 unit and of SSE together, as FE_* bits. Read directly:
// the library's calls cost more than the arithmetic they guard.
inline int RaisedFlags() noexcept {
  unsigned short status;
  unsigned int mxcsr;
  asm volatile("fnstsw %0" : "=am"(status)::"memory");
  asm volatile("stmxcsr %0" : "=m"(mxcsr)::"memory");
  return static_cast<int>((status | mxcsr) & FE_ALL_EXCEPT);
}

// Clears every status flag.
inline void ClearFlags() noexcept {
  unsigned short status;
  asm volatile("fnstsw %0" : "=am"(status)::"memory");
  if (status & FE_ALL_EXCEPT) asm volatile("fnclex" ::: "memory");
  unsigned int mxcsr;
  asm volatile("stmxcsr %0" : "=m"(mxcsr)::"memory");
  if (mxcsr & FE_ALL_EXCEPT) {
    mxcsr &= ~static_cast<unsigned int>(FE_ALL_EXCEPT);
    asm volatile("ldmxcsr %0" ::"m"(mxcsr) : "memory");
  }
}

// x87: every exception masked (the flags do the reporting), 64-bit significand, nearest.
inline constexpr unsigned short kControlWord = 0x037F;
// SSE, for any double step: every exception masked, nearest, no flush of denormals to zero.
inline constexpr unsigned int kMxcsr = 0x1F80;

inline Environment::Environment() noexcept {
  asm volatile("fnstcw %0" : "=m"(saved_control_)::"memory");
  asm volatile("stmxcsr %0" : "=m"(saved_mxcsr_)::"memory");
  if (saved_control_ != kControlWord) asm volatile("fldcw %0" ::"m"(kControlWord) : "memory");
  if (saved_mxcsr_ != kMxcsr) asm volatile("ldmxcsr %0" ::"m"(kMxcsr) : "memory");
  ClearFlags();
}

inline Environment::~Environment() {
  if (saved_control_ != kControlWord) asm volatile("fldcw %0" ::"m"(saved_control_) : "memory");
  if (saved_mxcsr_ != kMxcsr) asm volatile("ldmxcsr %0" ::"m"(saved_mxcsr_) : "memory");
}

// Throws for any trapped condition raised so far.
inline void Check() {
  if (int raised = RaisedFlags() & kTrapped) ThrowRaised(raised);
}

// The value, after checking that computing it raised no trapped condition.
inline Number Checked(Number v) {
  v = Pin(v);
  Check();
  return v;
}

}  // namespace zerdan::fp
