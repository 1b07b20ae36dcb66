// The cost of "=" per operation code: the display text read, the operation, the result text
// written (or the error report formed), with the first operand set by the operation key.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/calculator.h"
#include "engine/decimal_separator.h"
#include "engine/operations.h"

namespace {

using zerdan::Calculator;

// One "=" scenario: the operation code and the two display texts that the calculator reads.
struct Case {
  int code;
  const char* first;   // the display at the operation key
  const char* second;  // the display at "="
};

// Some codes appear several times with different operands, such as the extremes of the 64-bit and
// 32-bit integer ranges, so that each input gets its own benchmark name.
const Case kCases[] = {
    {zerdan::kAdd, "1234.5678", "8765.4321"},
    {zerdan::kSubtract, "1234.5678", "8765.4321"},
    {zerdan::kMultiply, "1234.5678", "8765.4321"},
    {zerdan::kDivide, "1234.5678", "8765.4321"},
    {zerdan::kDivide, "5", "0"},  // the error report
    {zerdan::kSquare, "1234.5678", ""},
    {zerdan::kSquareRoot, "1234.5678", ""},
    {zerdan::kFactorial, "20", ""},
    {zerdan::kFactorial, "1754", ""},
    {zerdan::kFactorial, "1e30", ""},
    {zerdan::kCube, "1234.5678", ""},
    {zerdan::kPower, "1.0001", "2147483647"},
    {zerdan::kPower, "2.5", "0.7071"},
    {zerdan::kLog2, "1234.5678", ""},
    {zerdan::kLn, "1234.5678", ""},
    {zerdan::kLn, "-1", "7"},  // the guard
    {zerdan::kLog10, "1234.5678", ""},
    {zerdan::kExp, "12.345", ""},
    {zerdan::kPercent, "50", "200"},
    {zerdan::kDiv, "-9223372036854775808", "-1"},
    {zerdan::kMod, "123456789", "1000"},
    {zerdan::kPi, "", ""},
    {zerdan::kRound, "2.5", ""},
    {zerdan::kSum, "1", "100"},
    {zerdan::kSum, "-2147483648", "2147483647"},
    {zerdan::kReciprocal, "1234.5678", ""},
    {zerdan::kHypotenuse, "3", "4"},
    {zerdan::kCylinderVolume, "2", "3"},
    {zerdan::kSecant, "1.2345", ""},
    {zerdan::kCosecant, "1.2345", ""},
    {zerdan::kSine, "1.2345", ""},
    {zerdan::kSine, "9.2e18", ""},
    {zerdan::kCosine, "1.2345", ""},
    {zerdan::kTangent, "1.2345", ""},
    {zerdan::kCotangent, "1.2345", ""},
    {zerdan::kArcSine, "0.5", ""},
    {zerdan::kArcCosine, "0.5", ""},
    {zerdan::kArcTangent, "1.2345", ""},
    {zerdan::kArcCotangent, "1.2345", ""},
    {zerdan::kSinh, "1.2345", ""},
    {zerdan::kCosh, "1.2345", ""},
    {zerdan::kTanh, "1.2345", ""},
    {zerdan::kCoth, "1.2345", ""},
};

void Equals(benchmark::State& state, const Case& c) {
  zerdan::SetDecimalSeparator('.');
  Calculator calculator;
  // The operation key is pressed once, before the timed loop, so only Equals is measured. Every
  // iteration after the first runs on whatever state the previous Equals left in the same
  // calculator.
  calculator.Operation(c.first, c.code);
  // The display is turned into a std::string once, outside the loop, so its construction is not
  // timed.
  const std::string display = c.second;
  for (auto _ : state) {
    zerdan::Reaction reaction = calculator.Equals(display);
    benchmark::DoNotOptimize(reaction);
  }
}

// Runs as a namespace-scope initializer, so every case is registered when the program starts
// without any explicit call.
const bool kRegistered = [] {
  for (const Case& c : kCases) {
    // Builds a name such as "Equals/<caption>/5/0". An empty display is written as "empty" so that
    // no segment of the name is blank; the pi case, for example, ends in "/empty/empty".
    const std::string name =
        std::string("Equals/") + std::string(zerdan::OperationCaption(c.code)) + "/" +
        (*c.first ? c.first : "empty") + "/" + (*c.second ? c.second : "empty");
    // Each case is passed to Equals as its extra argument; kCases has static storage, so the
    // element stays alive for every run.
    benchmark::RegisterBenchmark(name.c_str(), Equals, c);
  }
  return true;
}();

}  // namespace
