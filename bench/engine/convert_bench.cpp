// The display conversions against the C library on the same inputs:
//   TextOfValue vs snprintf("%.15Lg"), TextToNumber vs strtold.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/convert.h"
#include "engine/decimal_separator.h"

namespace {

// Values a calculator shows: integers, fractions and results across a wide range of magnitudes.
const std::vector<long double>& Values() {
  // Built on first use and shared by the benchmarks below, so both sides convert the same 4096
  // values; the fixed seed 42 gives the same values on every run.
  static const std::vector<long double> values = [] {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<long double> mantissa(1.0L, 10.0L);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::vector<long double> v;
    for (int i = 0; i < 4096; ++i) {
      long double x = mantissa(rng);
      // Two separate exponent draws: a positive first draw scales up and a negative second draw
      // scales down, so draws of 5 and -3 give mantissa × 10^5 / 10^3, each step rounded.
      for (int e = exponent(rng); e > 0; --e) x *= 10;
      for (int e = exponent(rng); e < 0; ++e) x /= 10;
      // Every fourth value becomes an integer below 100000; these indices are even, so the sign
      // step never negates them.
      if (i % 4 == 0) x = static_cast<long double>(rng() % 100000);
      if (i % 2) x = -x;
      v.push_back(x);
    }
    return v;
  }();
  return values;
}

const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = [] {
    // The separator is set before any text is made, so every text uses a point as BM_TextToNumber
    // and BM_Strtold read it.
    zerdan::SetDecimalSeparator('.');
    std::vector<std::string> t;
    for (long double x : Values()) t.push_back(zerdan::TextOfValue(x));
    return t;
  }();
  return texts;
}

void BM_TextOfValue(benchmark::State& state) {
  zerdan::SetDecimalSeparator('.');
  const auto& values = Values();
  char buffer[zerdan::kMaxTextOfValue];
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask 4095 cycles through the values only because there are exactly 4096 of them, a power
    // of two.
    benchmark::DoNotOptimize(zerdan::TextOfValue(values[i++ & 4095], buffer));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TextOfValue);

void BM_Snprintf15Lg(benchmark::State& state) {
  const auto& values = Values();
  char buffer[64];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.15Lg", values[i++ & 4095]));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Snprintf15Lg);

void BM_TextToNumber(benchmark::State& state) {
  zerdan::SetDecimalSeparator('.');
  const auto& texts = Texts();
  long double v;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zerdan::TextToNumber(texts[i++ & 4095], v));
    // The parsed value is passed to DoNotOptimize as well, because TextToNumber writes it through
    // the reference.
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_TextToNumber);

void BM_Strtold(benchmark::State& state) {
  const auto& texts = Texts();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::strtold(texts[i++ & 4095].c_str(), nullptr));
  }
}
BENCHMARK(BM_Strtold);

}  // namespace

BENCHMARK_MAIN();
