// Accuracy of the transcendental operations against MPFR.
//
// For every operation and a few thousand arguments across its domain, three distances of our
// result, in units in the last place of the 64-bit significand (largest over the arguments):
//   lib-steps  to the formula evaluated step by step with the library's elementary functions
//          and every arithmetic step rounded to the extended format: 0 shows that the operation
//          forms exactly these steps, in this order;
//   steps  to the same formula evaluated with MPFR, each step rounded to nearest in the
//          extended format (exponent range and denormals included): what the formula can give
//          at best, so anything above 1 comes from a step that is not within 1 ulp itself;
//   true   to the mathematical function, for information: a formula of several steps can lose
//          more than its steps do (cancellation in e^a - e^-a near 0, the error of ln a
//          multiplied by b in a^b, ...).
//
// Usage: engine_accuracy [--quick] [--samples N]
// Exit status 1 when an argument inside the domain made the operation fail or when the two
// sides disagree about failing, 0 otherwise; the figures themselves are only reported.

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/fenv.h"
#include "engine/operations.h"

namespace {

using zerdan::Number;

constexpr mpfr_prec_t kExtendedPrecision = 64;
constexpr mpfr_prec_t kTruePrecision = 320;

// An MPFR number that cleans up after itself.
class Mp {
 public:
  explicit Mp(mpfr_prec_t precision = kExtendedPrecision) { mpfr_init2(v_, precision); }
  Mp(Number x, mpfr_prec_t precision) {
    mpfr_init2(v_, precision);
    mpfr_set_ld(v_, x, MPFR_RNDN);
  }
  ~Mp() { mpfr_clear(v_); }
  Mp(const Mp&) = delete;
  Mp& operator=(const Mp&) = delete;
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }
  operator mpfr_ptr() { return v_; }
  operator mpfr_srcptr() const { return v_; }

 private:
  mpfr_t v_;
};

// --- The steps, each rounded to the extended format -----------------------------------------

// Set while a step overflowed, divided by zero or was invalid: the operation must fail too.
bool g_step_failed = false;

void Finish(mpfr_ptr out, int ternary) {
  mpfr_subnormalize(out, ternary, MPFR_RNDN);
  if (mpfr_inf_p(out) || mpfr_nan_p(out)) g_step_failed = true;
}

Number Ld(const Mp& x) { return mpfr_get_ld(x, MPFR_RNDN); }

using Unary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using Binary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

Number Step(Unary f, Number x) {
  Mp in(x, kExtendedPrecision), out;
  Finish(out, f(out, in, MPFR_RNDN));
  return Ld(out);
}

Number Step(Binary f, Number x, Number y) {
  Mp a(x, kExtendedPrecision), b(y, kExtendedPrecision), out;
  Finish(out, f(out, a, b, MPFR_RNDN));
  return Ld(out);
}

Number Reciprocal(Number x) {
  Mp in(x, kExtendedPrecision), out;
  Finish(out, mpfr_ui_div(out, 1, in, MPFR_RNDN));
  return Ld(out);
}

Number OneMinus(Number x) {
  Mp in(x, kExtendedPrecision), out;
  Finish(out, mpfr_ui_sub(out, 1, in, MPFR_RNDN));
  return Ld(out);
}

// The elementary functions of the steps: MPFR rounded to the extended format, or, to show that
// everything else is formed exactly as the operations form it, the library's own functions.
bool g_library_steps = false;

using Library = Number (*)(Number);

Number Fn(Unary mp, Library lib, Number x) { return g_library_steps ? lib(x) : Step(mp, x); }

// clang-format off
Number Exp(Number x) { return Fn(mpfr_exp, [](Number v) { return std::exp(v); }, x); }
Number Log(Number x) { return Fn(mpfr_log, [](Number v) { return std::log(v); }, x); }
Number Log2(Number x) { return Fn(mpfr_log2, [](Number v) { return std::log2(v); }, x); }
Number Log10(Number x) { return Fn(mpfr_log10, [](Number v) { return std::log10(v); }, x); }
Number Sqrt(Number x) { return Fn(mpfr_sqrt, [](Number v) { return std::sqrt(v); }, x); }
Number Sin(Number x) { return Fn(mpfr_sin, [](Number v) { return std::sin(v); }, x); }
Number Cos(Number x) { return Fn(mpfr_cos, [](Number v) { return std::cos(v); }, x); }
Number Tan(Number x) { return Fn(mpfr_tan, [](Number v) { return std::tan(v); }, x); }
Number Atan(Number x) { return Fn(mpfr_atan, [](Number v) { return std::atan(v); }, x); }
// clang-format on
Number Atan2(Number y, Number x) {
  return g_library_steps ? std::atan2(y, x) : Step(mpfr_atan2, y, x);
}

// The operations' formulas, step by step.
bool NearZero(Number a) { return std::fabs(a) <= zerdan::kZeroBound; }

Number StepsSinh(Number a) {
  if (NearZero(a)) return 0;
  const Number up = Exp(a);
  const Number down = Exp(-a);
  return Step(mpfr_sub, up, down) / 2;  // halving is exact
}

Number StepsCosh(Number a) {
  if (NearZero(a)) return 1;
  const Number up = Exp(a);
  const Number down = Exp(-a);
  return Step(mpfr_add, up, down) / 2;
}

Number StepsTanh(Number a) {
  if (NearZero(a)) return 0;
  return Step(mpfr_div, StepsSinh(a), StepsCosh(a));
}

Number StepsRoot(Number a) { return Sqrt(OneMinus(Step(mpfr_mul, a, a))); }

// --- The true functions ----------------------------------------------------------------------

using TrueFunction = std::function<void(mpfr_ptr out, mpfr_srcptr a, mpfr_srcptr b)>;

TrueFunction Of(Unary f) {
  return [f](mpfr_ptr out, mpfr_srcptr a, mpfr_srcptr) { f(out, a, MPFR_RNDN); };
}

// The functions the hyperbolic formulas define: a constant where the zero test holds.
bool NearZero(mpfr_srcptr a) {
  Mp bound(zerdan::kZeroBound, kExtendedPrecision);
  return mpfr_cmpabs(a, bound) <= 0;
}

TrueFunction OfOrNearZero(Unary f, long near_zero) {
  return [f, near_zero](mpfr_ptr out, mpfr_srcptr a, mpfr_srcptr) {
    if (NearZero(a)) {
      mpfr_set_si(out, near_zero, MPFR_RNDN);
    } else {
      f(out, a, MPFR_RNDN);
    }
  };
}

// --- Distances -------------------------------------------------------------------------------

__extension__ typedef __int128 Wide;  // wide enough for the 80-bit line

// Position of an extended value on the line of all extended values, so that neighbours differ
// by one.
Wide Ordinal(Number x) {
  unsigned char bytes[sizeof(Number)];
  std::memcpy(bytes, &x, sizeof bytes);
  std::uint64_t significand;
  std::memcpy(&significand, bytes, sizeof significand);
  const int exponent = (bytes[8] | bytes[9] << 8) & 0x7FFF;
  const bool negative = bytes[9] & 0x80;
  Wide magnitude = significand;
  if (exponent != 0) {
    magnitude = (static_cast<Wide>(exponent) << 63) + (significand & 0x7FFFFFFFFFFFFFFFu);
  }
  return negative ? -magnitude : magnitude;
}

double UlpsApart(Number x, Number y) {
  const Wide d = Ordinal(x) - Ordinal(y);
  return static_cast<double>(d < 0 ? -d : d);
}

// |x - t| in units of the last place of the extended format at t.
double UlpsFromTrue(Number x, const Mp& t) {
  if (mpfr_zero_p(t)) return x == 0 ? 0 : INFINITY;
  Mp diff(kTruePrecision + 64);
  mpfr_set_ld(diff, x, MPFR_RNDN);
  mpfr_sub(diff, diff, t, MPFR_RNDN);
  const long e = std::max<long>(mpfr_get_exp(t), -16381);
  mpfr_div_2si(diff, diff, e - 64, MPFR_RNDN);
  return std::fabs(mpfr_get_d(diff, MPFR_RNDN));
}

// --- Arguments -------------------------------------------------------------------------------

class Arguments {
 public:
  explicit Arguments(std::uint64_t seed) : random_(seed) {}
  Number Unit() {  // [0, 1)
    return std::ldexp(static_cast<Number>(random_()), -64);
  }
  Number Uniform(Number lo, Number hi) { return lo + (hi - lo) * Unit(); }
  // 2^e × [1, 2) with e uniform in [lo, hi].
  Number LogUniform(int lo, int hi) {
    std::uniform_int_distribution<int> e(lo, hi);
    return std::ldexp(1 + Unit(), e(random_));
  }
  Number Signed(Number x) { return (random_() & 1) ? -x : x; }
  int Pick(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }

 private:
  std::mt19937_64 random_;
};

struct Pair {
  Number a;
  Number b = 0;
};

// Arguments near the zeros and poles of the trigonometric functions, and spread widely.
Pair TrigArgument(Arguments& r) {
  switch (r.Pick(4)) {
    case 0:
      return {r.Uniform(-10, 10)};
    case 1:
      return {r.Signed(r.LogUniform(-40, 61))};
    case 2: {
      Number x = zerdan::kHalfPiValue * (r.Pick(2000) - 1000);
      for (int k = r.Pick(9) - 4; k != 0; k += k > 0 ? -1 : 1) x = std::nextafter(x, k * 1e30L);
      return {x};
    }
    default:
      return {r.Signed(r.LogUniform(-200, -1))};
  }
}

Pair HyperbolicArgument(Arguments& r) {
  switch (r.Pick(4)) {
    case 0:
      return {r.Uniform(-11355, 11355)};
    case 1:
      return {r.Uniform(-3, 3)};
    default:
      return {r.Signed(r.LogUniform(-53, 2))};
  }
}

Pair PositiveArgument(Arguments& r) {
  switch (r.Pick(4)) {
    case 0:
    case 1:
      return {r.LogUniform(-16440, 16382)};
    case 2:
      return {r.Uniform(0.5L, 2)};
    default:
      return {1 + r.Signed(r.LogUniform(-63, -4))};
  }
}

Pair UnitIntervalArgument(Arguments& r) {
  switch (r.Pick(4)) {
    case 0:
    case 1:
      return {r.Uniform(-1, 1)};
    case 2:
      return {r.Signed(1 - r.LogUniform(-64, -2))};
    default:
      return {r.Signed(r.LogUniform(-100, -2))};
  }
}

Pair TangentArgument(Arguments& r) {
  switch (r.Pick(3)) {
    case 0:
      return {r.Uniform(-4, 4)};
    case 1:
      return {r.Signed(r.LogUniform(-60, 80))};
    default:
      return {r.Signed(r.Uniform(1e-16L, 1e-12L))};
  }
}

Pair PowerArguments(Arguments& r) {
  Pair p;
  if (r.Pick(2) == 0) {
    p = {r.Pick(2) ? r.LogUniform(-100, 100) : r.Uniform(0, 10), r.Uniform(-60, 60)};
  } else {
    p = {r.LogUniform(-16000, 16000), r.Uniform(-0.7L, 0.7L)};
  }
  if (p.b == std::trunc(p.b)) p.b += 0.25L;  // fractional exponents only
  return p;
}

Pair HypotenuseArguments(Arguments& r) {
  const Number a = r.Signed(r.LogUniform(-8000, 8000));
  const Number b = r.Pick(2)
                       ? r.Signed(std::ldexp(r.Uniform(1, 2), std::ilogb(a) + r.Pick(81) - 40))
                       : r.Signed(r.LogUniform(-8000, 8000));
  return {a, b};
}

// --- The table -------------------------------------------------------------------------------

struct Operation {
  const char* name;
  int code;
  std::function<Pair(Arguments&)> arguments;
  std::function<Number(Number, Number)> steps;
  TrueFunction truth;
  bool several_steps;
};

std::vector<Operation> Operations() {
  using namespace zerdan;
  auto unary = [](Library f) { return [f](Number a, Number) { return f(a); }; };
  return {
      {"sqrt", kSquareRoot, PositiveArgument, unary(Sqrt), Of(mpfr_sqrt), false},
      {"exp", kExp,
       [](Arguments& r) {
         return r.Pick(2) ? Pair{r.Uniform(-11390, 11355)} : Pair{r.Signed(r.LogUniform(-70, 1))};
       },
       unary(Exp), Of(mpfr_exp), false},
      {"ln", kLn, PositiveArgument, unary(Log), Of(mpfr_log), false},
      {"lg2", kLog2, PositiveArgument, unary(Log2), Of(mpfr_log2), false},
      {"lg10", kLog10, PositiveArgument, unary(Log10), Of(mpfr_log10), false},
      {"sin", kSine, TrigArgument, unary(Sin), Of(mpfr_sin), false},
      {"cos", kCosine, TrigArgument, unary(Cos), Of(mpfr_cos), false},
      {"tg", kTangent, TrigArgument, unary(Tan), Of(mpfr_tan), false},
      {"ctg", kCotangent, TrigArgument, [](Number a, Number) { return Reciprocal(Tan(a)); },
       Of(mpfr_cot), true},
      {"sec", kSecant, TrigArgument, [](Number a, Number) { return Reciprocal(Cos(a)); },
       Of(mpfr_sec), true},
      {"csc", kCosecant, TrigArgument, [](Number a, Number) { return Reciprocal(Sin(a)); },
       Of(mpfr_csc), true},
      {"asin", kArcSine, UnitIntervalArgument,
       [](Number a, Number) { return Atan2(a, StepsRoot(a)); }, Of(mpfr_asin), true},
      {"acos", kArcCosine, UnitIntervalArgument,
       [](Number a, Number) { return Atan2(StepsRoot(a), a); }, Of(mpfr_acos), true},
      {"atg", kArcTangent, TangentArgument, unary(Atan), Of(mpfr_atan), false},
      {"actg", kArcCotangent, TangentArgument,
       [](Number a, Number) { return NearZero(a) ? kHalfPiValue : Atan(Reciprocal(a)); },
       [](mpfr_ptr out, mpfr_srcptr a, mpfr_srcptr) {
         if (NearZero(a)) {
           mpfr_const_pi(out, MPFR_RNDN);
           mpfr_div_2ui(out, out, 1, MPFR_RNDN);
           return;
         }
         Mp q(kTruePrecision);
         mpfr_ui_div(q, 1, a, MPFR_RNDN);
         mpfr_atan(out, q, MPFR_RNDN);
       },
       true},
      {"sinh", kSinh, HyperbolicArgument, [](Number a, Number) { return StepsSinh(a); },
       OfOrNearZero(mpfr_sinh, 0), true},
      {"cosh", kCosh, HyperbolicArgument, [](Number a, Number) { return StepsCosh(a); },
       OfOrNearZero(mpfr_cosh, 1), true},
      {"tgh", kTanh, HyperbolicArgument, [](Number a, Number) { return StepsTanh(a); },
       OfOrNearZero(mpfr_tanh, 0), true},
      {"ctgh", kCoth, HyperbolicArgument, [](Number a, Number) { return Reciprocal(StepsTanh(a)); },
       Of(mpfr_coth), true},
      {"Xn", kPower, PowerArguments,
       [](Number a, Number b) { return Exp(Step(mpfr_mul, b, Log(a))); },
       [](mpfr_ptr out, mpfr_srcptr a, mpfr_srcptr b) { mpfr_pow(out, a, b, MPFR_RNDN); }, true},
      {"hyp", kHypotenuse, HypotenuseArguments,
       [](Number a, Number b) {
         return Sqrt(Step(mpfr_add, Step(mpfr_mul, a, a), Step(mpfr_mul, b, b)));
       },
       [](mpfr_ptr out, mpfr_srcptr a, mpfr_srcptr b) { mpfr_hypot(out, a, b, MPFR_RNDN); }, true},
  };
}

struct Worst {
  double ulps = 0;
  Pair at{};
};

}  // namespace

int main(int argc, char** argv) {
  int samples = 4000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      samples = 300;
    } else if (std::strcmp(argv[i], "--samples") == 0 && i + 1 < argc) {
      samples = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--quick] [--samples N]\n", argv[0]);
      return 2;
    }
  }
  if (samples <= 0) {
    std::fprintf(stderr, "the number of samples must be positive\n");
    return 2;
  }
  // The extended format's exponent range, so that each 64-bit step overflows and turns denormal
  // where the hardware does.
  mpfr_set_emin(-16444);
  mpfr_set_emax(16384);

  std::printf("%-6s %8s %10s %10s %10s  %s\n", "op", "samples", "lib-steps", "steps", "true",
              "worst argument vs steps (a, b)");
  std::vector<std::string> above;
  int disagreements = 0;
  std::uint64_t seed = 20030814;
  for (const Operation& op : Operations()) {
    Arguments r(seed++);
    Worst vs_steps, vs_true;
    double vs_library = 0;
    int measured = 0;
    for (int i = 0; i < samples; ++i) {
      const Pair p = op.arguments(r);
      g_step_failed = false;
      const Number expected = op.steps(p.a, p.b);
      const bool expected_failure = g_step_failed;
      g_library_steps = true;
      const Number library = op.steps(p.a, p.b);
      g_library_steps = false;
      Number ours = 0;
      bool failed = false;
      try {
        zerdan::fp::Environment env;
        ours = *zerdan::EvaluateOperation(op.code, p.a, p.b);
      } catch (const zerdan::Exception&) {
        failed = true;
      }
      if (failed || expected_failure) {
        if (failed != expected_failure) {
          ++disagreements;
          std::printf("  %s(%.21Lg, %.21Lg): %s\n", op.name, p.a, p.b,
                      failed ? "fails, its steps do not" : "gives a result, its steps fail");
        }
        continue;
      }
      ++measured;
      const double d = UlpsApart(ours, expected);
      if (d > vs_steps.ulps) vs_steps = {d, p};
      vs_library = std::max(vs_library, UlpsApart(ours, library));
      Mp a(p.a, kTruePrecision), b(p.b, kTruePrecision), t(kTruePrecision);
      op.truth(t, a, b);
      const double dt = UlpsFromTrue(ours, t);
      if (dt > vs_true.ulps) vs_true = {dt, p};
    }
    std::printf("%-6s %8d %10.0f %10.0f %10.3g  %.21Lg, %.21Lg\n", op.name, measured, vs_library,
                vs_steps.ulps, vs_true.ulps, vs_steps.at.a, vs_steps.at.b);
    if (vs_steps.ulps > 1) above.push_back(op.name);
  }
  std::printf("\nabove 1 ulp from the steps:");
  if (above.empty()) std::printf(" none");
  for (const auto& name : above) std::printf(" %s", name.c_str());
  std::printf("\n");
  if (disagreements) std::printf("%d arguments where only one side failed\n", disagreements);
  return disagreements ? 1 : 0;
}
