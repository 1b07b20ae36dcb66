// Throughput of the formula parser on everyday formulas, evaluated once each from their text,
// against muParser doing the same (SetExpr, then Eval), plus the two extreme inputs: a formula of
// a megabyte and one nested a million brackets deep.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "parser/parser.h"

#ifdef ZERDAN_HAVE_MUPARSER
#include <muParser.h>
#endif

namespace {

// The same computation in each dialect: ours has "^" on the level of "*" and upper-case names;
// muParser binds "^" tighter, so powers inside products are bracketed to mean the same in both.
struct Formula {
  const char* ours;
  const char* mu;
};

const std::vector<Formula> kCorpus = {
    {"2+3*4", "2+3*4"},
    {"(1+2)*(3+4)/5", "(1+2)*(3+4)/5"},
    {"12.5*3-7.25/2", "12.5*3-7.25/2"},
    {"-3.75+12*0.5", "-3.75+12*0.5"},
    {"sin(0.5)*cos(0.5)", "sin(0.5)*cos(0.5)"},
    {"sqrt(3^2+4^2)", "sqrt(3^2+4^2)"},
    {"2*PI*6371", "2*_pi*6371"},
    {"exp(-0.5*(1.2^2))/sqrt(2*PI)", "exp(-0.5*(1.2^2))/sqrt(2*_pi)"},
    {"ln(10)/ln(2)", "ln(10)/ln(2)"},
    {"log(1000)+log(0.01)", "log10(1000)+log10(0.01)"},
    {"1000*((1+0.05/12)^(12*10))", "1000*((1+0.05/12)^(12*10))"},
    {"abs(-17.5)+sign(-2)", "abs(-17.5)+sign(-2)"},
    {"arctan(1)*4", "atan(1)*4"},
    {"arcsin(0.5)+arccos(0.5)", "asin(0.5)+acos(0.5)"},
    {"tan(PI/4)", "tan(_pi/4)"},
    {"(3.5+2.25)*(7.125-1.5)/(2.5*4)", "(3.5+2.25)*(7.125-1.5)/(2.5*4)"},
    {"9.81*(2.5^2)/2", "9.81*(2.5^2)/2"},
    {"1/(1/220+1/330+1/470)", "1/(1/220+1/330+1/470)"},
    {"sqr(1.5)+sqr(2.5)", "1.5^2+2.5^2"},
    {"round(123.456*100)/100", "rint(123.456*100)/100"},
    {"0.1+0.2+0.3+0.4+0.5+0.6+0.7+0.8+0.9", "0.1+0.2+0.3+0.4+0.5+0.6+0.7+0.8+0.9"},
    {"exp(1)-E", "exp(1)-_e"},
    {"1.5E3*2.5E-2", "1.5E3*2.5E-2"},
    {"cos(PI/3)^2+sin(PI/3)^2", "cos(_pi/3)^2+sin(_pi/3)^2"},
    {"100/(1+exp(-0.25*(40-30)))", "100/(1+exp(-0.25*(40-30)))"},
    {"sqrt(2)*sqrt(8)", "sqrt(2)*sqrt(8)"},
    {"(2.5-1.25)*(2.5+1.25)", "(2.5-1.25)*(2.5+1.25)"},
    {"3*4-5*6+7*8-9*10", "3*4-5*6+7*8-9*10"},
    {"abs(sin(2)-cos(2))", "abs(sin(2)-cos(2))"},
    {"ln(exp(2.5))", "ln(exp(2.5))"},
    {"2^10-1", "2^10-1"},
    {"((((1+2)*3)+4)*5)", "((((1+2)*3)+4)*5)"},
    {"180/PI*arctan(0.75)", "180/_pi*atan(0.75)"},
    {"0.5*9.81*3.2*3.2+12*3.2", "0.5*9.81*3.2*3.2+12*3.2"},
    {"sqrt(abs(-49))+log(100)", "sqrt(abs(-49))+log10(100)"},
    {"1.08^5*2500", "(1.08^5)*2500"},
    {"(17+25)/(3.5*2)-1.125", "(17+25)/(3.5*2)-1.125"},
    {"2.75*(1.5+0.25)-3.125/(2-0.75)", "2.75*(1.5+0.25)-3.125/(2-0.75)"},
};

void BM_EvaluateFormula(benchmark::State& state) {
  for (auto _ : state) {
    for (const Formula& f : kCorpus) benchmark::DoNotOptimize(zerdan::EvaluateFormula(f.ours));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCorpus.size()));
}
BENCHMARK(BM_EvaluateFormula);

#ifdef ZERDAN_HAVE_MUPARSER
void BM_MuParser(benchmark::State& state) {
  mu::Parser parser;  // made once: only reading and evaluating each formula is measured
  for (auto _ : state) {
    for (const Formula& f : kCorpus) {
      parser.SetExpr(f.mu);
      benchmark::DoNotOptimize(parser.Eval());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCorpus.size()));
}
BENCHMARK(BM_MuParser);
#endif

// About a megabyte: half a million terms.
void BM_MegabyteFormula(benchmark::State& state) {
  std::string text = "1";
  while (text.size() < (1u << 20)) text += "+1";
  for (auto _ : state) benchmark::DoNotOptimize(zerdan::EvaluateFormula(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_MegabyteFormula)->Unit(benchmark::kMillisecond);

// A million brackets deep: refused at the nesting limit.
void BM_NestedMillionDeep(benchmark::State& state) {
  const std::size_t depth = 1000000;
  std::string text(depth, '(');
  text += "1";
  text.append(depth, ')');
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(zerdan::EvaluateFormula(text));
      state.SkipWithError("a formula beyond the nesting limit evaluated");
    } catch (const zerdan::EMathParserError&) {
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_NestedMillionDeep)->Unit(benchmark::kMillisecond);

// Prints the throughput ratio once both corpus runs are in.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
      if (it != run.counters.end() && (run.run_type == Run::RT_Iteration || mean)) {
        rates_[run.run_name.function_name] = it->second.value;
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto ours = rates_.find("BM_EvaluateFormula");
    const auto theirs = rates_.find("BM_MuParser");
    if (ours != rates_.end() && theirs != rates_.end() && theirs->second > 0) {
      std::printf("\nThroughput ratio EvaluateFormula / muParser: %.1fx (%zu formulas)\n",
                  ours->second / theirs->second, kCorpus.size());
    }
  }

 private:
  std::map<std::string, double> rates_;
};

// Both dialects must compute the same values, or the comparison means nothing.
bool CorpusAgrees() {
  bool ok = true;
  for (const Formula& f : kCorpus) {
    double ours = 0;
    try {
      ours = static_cast<double>(zerdan::EvaluateFormula(f.ours));
    } catch (const zerdan::Exception& e) {
      std::fprintf(stderr, "%s: %s\n", f.ours, e.what());
      ok = false;
      continue;
    }
#ifdef ZERDAN_HAVE_MUPARSER
    try {
      mu::Parser parser;
      parser.SetExpr(f.mu);
      const double theirs = parser.Eval();
      if (std::fabs(ours - theirs) > 1e-12 * std::fmax(1.0, std::fabs(ours))) {
        std::fprintf(stderr, "%s = %.17g but %s = %.17g\n", f.ours, ours, f.mu, theirs);
        ok = false;
      }
    } catch (const mu::Parser::exception_type& e) {
      std::fprintf(stderr, "%s: %s\n", f.mu, e.GetMsg().c_str());
      ok = false;
    }
#endif
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (!CorpusAgrees()) return EXIT_FAILURE;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
