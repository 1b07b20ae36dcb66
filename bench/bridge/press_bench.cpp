// The spreadsheet key as the user gets it: whole presses through the key's own path (a fresh
// private folder, an unguessable pipe, the office as installed, the prepared copy of its start-up
// state in a cache folder of the benchmark's own, never the user's), on the real office.
//
//   BM_Press: from the click to the value, OK at once in the input box.
//   BM_PressAfterTyping/1500: from OK to the value, the box open for 1.5 s first (manual time).
//   BM_FirstPressEver: from the click to the value with nothing prepared: the press makes the copy.
//   BM_OfficeUntilServing/0 and /1: the office alone from its start to its pipe, on a fresh
//     profile (as every press started it before the prepared copy) and on the prepared copy;
//     counters: the office's CPU time and minor page faults up to then (restarts included), and
//     its resident memory then.
//   BM_EndAfterPress/0 and /1: the program's end right after a press (the office on its way
//     out; /1 with the office hung by SIGSTOP): the time the key takes to end its office and
//     remove its folder and pipes (manual time).
//   BM_WarmPress: for reference, an office already serving a named pipe (started ahead on the
//     prepared copy, outside the timing); the program itself no longer works this way.
// Peak resident memory of this process (the client module loaded) and of the office (taken as it
// quits) is printed at the end.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/office_key.h"
#include "bridge/office_process.h"
#include "bridge/prepared_profile.h"

namespace {

using namespace zerdan::bridge;
using Clock = std::chrono::steady_clock;

// A folder of the benchmark's own, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zerdan-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TempDir* cache = nullptr;   // the prepared copy the presses use, made in main
QWidget* window = nullptr;  // the key's owner, made in main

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

OfficeKeySettings Settings(const std::filesystem::path& cache_root, const std::string& pipe = "") {
  OfficeKeySettings settings = DefaultOfficeKeySettings();
  settings.module_paths.insert(settings.module_paths.begin(), ZERDAN_UNO_MODULE_PATH);
  settings.pipe_name = pipe;
  settings.cache_root = cache_root;
  settings.at_moment = [](PressMoment moment, pid_t office) {
    if (moment != PressMoment::Quitting) return;
    long kb = StatusKb("/proc/" + std::to_string(office) + "/status", "VmHWM:");
    if (kb > office_peak_kb) office_peak_kb = kb;
  };
  return settings;
}

// The prepared copy made in main, for starting offices outside the key.
std::optional<std::filesystem::path> PreparedCopy(const OfficeKeySettings& settings) {
  return FindPreparedProfile(ProgramCacheFolder(cache->Path(), false),
                             InstallationStamp(settings.office_program, settings.office_dir));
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

void Check(const std::optional<zerdan::Number>& value, benchmark::State& state) {
  if (value != zerdan::Number(6)) state.SkipWithError("the press gave no 6");
}

void BM_Press(benchmark::State& state) {
  for (auto _ : state) {
    auto key = MakeOfficeSpreadsheetKey(Settings(cache->Path()));
    Typist typist(0);
    Check(key->Press(window), state);
    state.PauseTiming();
    key.reset();  // ends the office
    state.ResumeTiming();
  }
}

void BM_PressAfterTyping(benchmark::State& state) {
  for (auto _ : state) {
    auto key = MakeOfficeSpreadsheetKey(Settings(cache->Path()));
    Typist typist(static_cast<int>(state.range(0)));
    auto value = key->Press(window);
    auto done = Clock::now();
    Check(value, state);
    state.SetIterationTime(std::chrono::duration<double>(done - typist.accepted).count());
    key.reset();
  }
}

void BM_FirstPressEver(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TempDir empty_cache;
    auto key = MakeOfficeSpreadsheetKey(Settings(empty_cache.Path()));
    Typist typist(0);
    state.ResumeTiming();
    Check(key->Press(window), state);
    state.PauseTiming();
    key.reset();
    state.ResumeTiming();
  }
}

// CPU time in milliseconds and minor page faults of a process and of its children it reaped.
struct Usage {
  double cpu_ms = 0;
  double minor_faults = 0;
};

Usage UsageOf(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::vector<double> values;  // from field 3 on
  std::string field;
  while (fields >> field) values.push_back(std::atof(field.c_str()));
  Usage usage;
  if (values.size() < 15) return usage;
  const double tick_ms = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  usage.minor_faults = values[10 - 3] + values[11 - 3];
  usage.cpu_ms = (values[14 - 3] + values[15 - 3] + values[16 - 3] + values[17 - 3]) * tick_ms;
  return usage;
}

Usage ReapedChildren() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto ms = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1000 + static_cast<double>(time.tv_usec) / 1000;
  };
  return {ms(usage.ru_utime) + ms(usage.ru_stime), static_cast<double>(usage.ru_minflt)};
}

void BM_OfficeUntilServing(benchmark::State& state) {
  const OfficeKeySettings settings = Settings(cache->Path());
  std::filesystem::path prepared;
  if (state.range(0) != 0) {
    auto found = PreparedCopy(settings);
    if (!found) return state.SkipWithError("no prepared copy");
    prepared = *found;
  }
  TempDir root;
  double cpu_ms = 0, minor_faults = 0, rss_kb = 0;
  for (auto _ : state) {
    const Usage reaped = ReapedChildren();
    const auto start = Clock::now();
    auto office = OfficeProcess::Start(settings.office_program, "", root.Path(), false, prepared);
    office->WaitUntilServing(Clock::now() + std::chrono::seconds(90));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    // The office that serves, and the one that asked to be started again (reaped by now).
    const Usage live = UsageOf(office->Pid());
    const Usage restarted = ReapedChildren();
    cpu_ms += live.cpu_ms + restarted.cpu_ms - reaped.cpu_ms;
    minor_faults += live.minor_faults + restarted.minor_faults - reaped.minor_faults;
    rss_kb += static_cast<double>(
        StatusKb("/proc/" + std::to_string(office->Pid()) + "/status", "VmHWM:"));
    office->Kill();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = cpu_ms / n;
  state.counters["minor_faults"] = minor_faults / n;
  state.counters["peak_rss_kb"] = rss_kb / n;
}

void BM_EndAfterPress(benchmark::State& state) {
  const bool hung = state.range(0) != 0;
  for (auto _ : state) {
    TempDir root;
    auto settings = Settings(cache->Path());
    settings.temp_root = root.Path();
    if (hung) {
      settings.exit_limit = std::chrono::seconds(300);
      auto note = settings.at_moment;
      settings.at_moment = [note](PressMoment moment, pid_t office) {
        note(moment, office);
        if (moment == PressMoment::Exiting) kill(office, SIGSTOP);
      };
    }
    auto key = MakeOfficeSpreadsheetKey(settings);
    {
      Typist typist(0);
      Check(key->Press(window), state);
    }
    const auto start = Clock::now();
    key->EndNow();
    key.reset();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!std::filesystem::is_empty(root.Path())) state.SkipWithError("the office left files");
  }
}

void BM_WarmPress(benchmark::State& state) {
  const OfficeKeySettings settings = Settings(cache->Path());
  const auto prepared = PreparedCopy(settings);
  for (auto _ : state) {
    state.PauseTiming();
    std::string pipe = PipeName();
    auto office = OfficeProcess::Start(settings.office_program, pipe, "/tmp", false,
                                       prepared.value_or(std::filesystem::path()));
    office->WaitUntilServing(Clock::now() + std::chrono::seconds(90));
    auto key = MakeOfficeSpreadsheetKey(Settings(cache->Path(), pipe));
    Typist typist(0);
    state.ResumeTiming();
    Check(key->Press(window), state);
    state.PauseTiming();
    office->Finish(std::chrono::seconds(30));
    state.ResumeTiming();
  }
}

BENCHMARK(BM_Press)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_PressAfterTyping)
    ->Arg(1500)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_FirstPressEver)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_OfficeUntilServing)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_EndAfterPress)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_WarmPress)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QWidget owner;
  window = &owner;
  owner.show();
  QApplication::processEvents();
  const long before_kb = StatusKb("/proc/self/status", "VmHWM:");
  TempDir prepared_cache;
  cache = &prepared_cache;
  {
    // The copy every press but the first ever starts on, made before any timing.
    auto key = MakeOfficeSpreadsheetKey(Settings(cache->Path()));
    Typist typist(0);
    if (key->Press(window) != zerdan::Number(6)) std::fprintf(stderr, "the first press failed\n");
  }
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
