// One press of the spreadsheet key, from the click to the value, on the real office:
//   cold: no office serves the pipe, the press starts one (and asks it to quit at the end);
//   warm: an office already serves the pipe (started ahead, outside the timing);
//   cold, typing: the input box stays open for a while, as when a user types; the time from OK
//   to the value, against a cold press without the wait, shows how much of the office's start
//   the input box hides.
// The cold press runs with the office's home in its private folder (argument 1) and without (0):
// its caches and settings are there in both cases.
// Peak resident memory of the process, with the client module loaded, and of the office (taken
// as it quits) is printed at the end.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bridge/office_key.h"
#include "bridge/office_process.h"

namespace {

using namespace zerdan::bridge;
using Clock = std::chrono::steady_clock;

std::string PipeName() {
  static std::atomic<int> counter{0};
  return "zerdan-bench-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

long StatusKb(const std::string& file, const char* field) {
  std::ifstream status(file);
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

long office_peak_kb = 0;

// With an empty pipe name every press starts its own office, as in the program.
OfficeKeySettings Settings(const std::string& pipe, bool private_home = false) {
  OfficeKeySettings settings = DefaultOfficeKeySettings();
  settings.module_paths.insert(settings.module_paths.begin(), ZERDAN_UNO_MODULE_PATH);
  settings.pipe_name = pipe;
  settings.private_home = private_home;
  settings.at_moment = [](PressMoment moment, pid_t office) {
    if (moment != PressMoment::Quitting) return;
    long kb = StatusKb("/proc/" + std::to_string(office) + "/status", "VmHWM:");
    if (kb > office_peak_kb) office_peak_kb = kb;
  };
  return settings;
}

// Types the expression into the input box after `dwell_ms` and presses OK; notes when.
class Typist : public QObject {
 public:
  explicit Typist(int dwell_ms) : dwell_ms_(dwell_ms) {
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start(1);
  }
  Clock::time_point accepted;

 private:
  void Tick() {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    if (!seen_.isValid()) seen_.start();
    if (seen_.elapsed() < dwell_ms_) return;
    timer_.stop();
    dialog->setTextValue("SUM(1,2,3)");
    accepted = Clock::now();
    dialog->accept();
  }
  int dwell_ms_;
  QElapsedTimer seen_;
  QTimer timer_;
};

QWidget* window = nullptr;  // the key's owner, made in main

QWidget* Window() { return window; }

void Check(const std::optional<zerdan::Number>& value, benchmark::State& state) {
  if (value != zerdan::Number(6)) state.SkipWithError("the press gave no 6");
}

void BM_ColdPress(benchmark::State& state) {
  for (auto _ : state) {
    auto key = MakeOfficeSpreadsheetKey(Settings("", state.range(0) != 0));
    Typist typist(0);
    Check(key->Press(Window()), state);
    state.PauseTiming();
    key.reset();  // ends the office
    state.ResumeTiming();
  }
}

void BM_WarmPress(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string pipe = PipeName();
    auto office = OfficeProcess::Start(Settings(pipe).office_program, pipe, "/tmp");
    office->WaitUntilServing(Clock::now() + std::chrono::seconds(90));
    auto key = MakeOfficeSpreadsheetKey(Settings(pipe));
    Typist typist(0);
    state.ResumeTiming();
    Check(key->Press(Window()), state);
    state.PauseTiming();
    office->Finish(std::chrono::seconds(30));
    state.ResumeTiming();
  }
}

// Manual time: from OK in the input box to the value, after the box stayed open for the
// argument's milliseconds. Each repetition also times a cold press with no wait in the box just
// before, so the counter `hidden_ms` (that press's time minus this one's) is the part of the
// office's start that the input box hid, measured under the same load.
void BM_ColdPressAfterTyping(benchmark::State& state) {
  const int dwell_ms = static_cast<int>(state.range(0));
  double hidden_ms = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    {
      auto key = MakeOfficeSpreadsheetKey(Settings(""));
      Typist typist(0);
      Check(key->Press(Window()), state);
    }
    double cold = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    auto key = MakeOfficeSpreadsheetKey(Settings(""));
    Typist typist(dwell_ms);
    auto value = key->Press(Window());
    auto done = Clock::now();
    Check(value, state);
    double after_ok = std::chrono::duration<double>(done - typist.accepted).count();
    state.SetIterationTime(after_ok);
    hidden_ms += cold - 1000 * after_ok;
    key.reset();
  }
  state.counters["hidden_ms"] = hidden_ms / static_cast<double>(state.iterations());
}

BENCHMARK(BM_ColdPress)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_WarmPress)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_ColdPressAfterTyping)
    ->Arg(1500)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QWidget owner;
  window = &owner;
  owner.show();
  QApplication::processEvents();
  const long before_kb = StatusKb("/proc/self/status", "VmHWM:");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf(
      "peak resident memory: %ld kB before the first press, %ld kB after (module loaded); "
      "office: %ld kB\n",
      before_kb, StatusKb("/proc/self/status", "VmHWM:"), office_peak_kb);
  std::fflush(stdout);
  return 0;
}
