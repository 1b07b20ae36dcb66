#include "engine/fenv.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

#include "engine/errors.h"
#include "engine/number.h"

// These run in the optimised build too: the operands are compile-time constants, which is where
// an optimiser would fold or move the arithmetic away from the flag test if it were allowed to.

namespace zerdan {
namespace {

using fp::Checked;
using fp::Pin;

TEST(FloatEnvironment, TrappedConditionsBecomeTypedExceptions) {
  fp::Environment env;
  EXPECT_THROW(Checked(1e4000L * 1e4000L), EOverflow);
  EXPECT_THROW(Checked(1.0L / Pin(0.0L)), EZeroDivide);
  EXPECT_THROW(Checked(std::sqrt(Pin(-1.0L))), EInvalidOp);
  EXPECT_THROW(Checked(Pin(0.0L) / Pin(0.0L)), EInvalidOp);
  EXPECT_THROW(Checked(std::numeric_limits<Number>::max() * 2), EOverflow);
  EXPECT_THROW(Checked(std::exp(Pin(20000.0L))), EOverflow);
  EXPECT_THROW(Checked(std::log(Pin(0.0L))), EZeroDivide);
}

TEST(FloatEnvironment, AllShareOneBase) {
  fp::Environment env;
  EXPECT_THROW(Checked(1e4000L * 1e4000L), EMathError);
  EXPECT_THROW(Checked(1.0L / Pin(0.0L)), Exception);
}

TEST(FloatEnvironment, UnderflowDenormalAndInexactAreSilent) {
  fp::Environment env;
  EXPECT_EQ(Checked(1e-4000L * 1e-4000L), 0.0L);
  const Number tiny = Checked(std::numeric_limits<Number>::min() / 4);
  EXPECT_GT(tiny, 0.0L);
  EXPECT_EQ(Checked(tiny * 2), std::numeric_limits<Number>::min() / 2);
  EXPECT_NO_THROW(Checked(1.0L / 3));
  EXPECT_EQ(Checked(std::exp(Pin(-20000.0L))), 0.0L);
}

TEST(FloatEnvironment, RoundsToNearestEvenWithA64BitSignificand) {
  const Number ulp = std::ldexp(1.0L, -63);
  std::fesetround(FE_UPWARD);
  {
    fp::Environment env;
    EXPECT_NE(Checked(Pin(1.0L) + ulp), 1.0L);                      // 64 bits, not 53
    EXPECT_EQ(Checked(Pin(1.0L) + ulp / 2), 1.0L);                  // tie to even: down
    EXPECT_EQ(Checked(Pin(1.0L) + ulp + ulp / 2), 1.0L + 2 * ulp);  // tie to even: up
  }
  EXPECT_EQ(std::fegetround(), FE_UPWARD);  // the caller's environment comes back
  std::fesetround(FE_TONEAREST);
}

TEST(FloatEnvironment, NothingCarriesOverFromOneComputationToTheNext) {
  std::feraiseexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO);
  {
    fp::Environment env;  // a new key press starts clean
    EXPECT_NO_THROW(Checked(Pin(1.0L) + 1));
  }
  {
    fp::Environment env;
    EXPECT_THROW(Checked(1e4000L * 1e4000L), EOverflow);
    EXPECT_NO_THROW(Checked(Pin(2.0L) * 2));  // the throw cleared what it reported
  }
  {
    fp::Environment env;
    EXPECT_NO_THROW(Checked(Pin(2.0L) * 2));
  }
  std::feclearexcept(FE_ALL_EXCEPT);
}

// A raising step whose result is used only after the check must still be seen by the check.
Number UseAfterCheck(Number a, Number b) {
  fp::Environment env;
  const Number product = Pin(a * b);
  fp::Check();
  return product + 1;
}

TEST(FloatEnvironment, OptimiserKeepsArithmeticBeforeTheFlagTest) {
  EXPECT_THROW(UseAfterCheck(1e3000L, 1e3000L), EOverflow);
  EXPECT_EQ(UseAfterCheck(2.0L, 3.0L), 7.0L);
}

}  // namespace
}  // namespace zerdan
