// Time from starting a program under a private X server until its first window is on screen and
// painted, and its resident memory one second after the window appeared; the calculator against
// a bare Qt window built with the same flags.
//
// The server runs with a black root, and Qt maps its windows without a background, so a window
// counts as painted once a pixel inside it (just right of its left edge, half way down) is no
// longer black.
//
// Environment: ZERDAN_STARTUP_ROUNDS sets the number of rounds (5); ZERDAN_STARTUP_OTHER names
// another build of the calculator, started in the same rounds for a before-and-after figure.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The process environment, which Spawn copies and filters and StartServer passes unchanged to
// Xvfb.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The one private X server: the Xvfb process, its display name such as ":1", and the connection on
// which map events are watched and window pixels are read.
struct Server {
  pid_t pid = -1;
  std::string display;
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
};

// Started in main before any benchmark runs and stopped after the last, so every run of every
// program shares this server.
Server g_server;
// Keyed by the label BM_Startup is given; each iteration appends one sample, and main reads the
// "zerdan", "bare", "bare_label" and "other" entries.
std::map<std::string, std::vector<double>> g_times;  // seconds to the first painted window
std::map<std::string, std::vector<double>> g_cpu;    // CPU seconds used until then

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "startup_bench: %s\n", what);
  std::exit(1);
}

// With -displayfd, Xvfb picks a free display number itself and writes it as text to the pipe, so
// no display number is chosen here. Its stderr goes to /dev/null.
void StartServer() {
  int fds[2];
  if (pipe(fds) != 0) Die("pipe");
  const std::string fd_text = std::to_string(fds[1]);
  std::vector<std::string> args = {"Xvfb",        "-displayfd", fd_text, "-screen", "0",
                                   "1024x768x24", "-nolisten",  "tcp",   "-br",     "-noreset"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&g_server.pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) {
    Die("cannot start Xvfb");
  }
  posix_spawn_file_actions_destroy(&actions);
  // Closing our copy of the write end means a read returns 0 if Xvfb exits without writing,
  // instead of waiting forever.
  close(fds[1]);
  char buffer[32] = {};
  ssize_t got = 0;
  // At most 31 bytes are read, so the zeroed buffer always keeps a terminating NUL for atoi.
  // Reading stops at the first newline; for example, "1\n" becomes ":1".
  while (got < static_cast<ssize_t>(sizeof buffer) - 1) {
    const ssize_t n = read(fds[0], buffer + got, sizeof buffer - 1 - got);
    if (n <= 0) break;
    got += n;
    if (std::memchr(buffer, '\n', static_cast<size_t>(got)) != nullptr) break;
  }
  close(fds[0]);
  if (got <= 0) Die("Xvfb gave no display number");
  g_server.display = ":" + std::to_string(std::atoi(buffer));
  g_server.connection = xcb_connect(g_server.display.c_str(), nullptr);
  if (xcb_connection_has_error(g_server.connection)) Die("cannot connect to Xvfb");
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(g_server.connection)).data;
  g_server.root = screen->root;
  // Selecting SubstructureNotify on the root delivers a MapNotify for each window mapped as a
  // child of the root, that is, each top-level window.
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(g_server.connection, g_server.root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(g_server.connection);
}

void StopServer() {
  if (g_server.connection != nullptr) xcb_disconnect(g_server.connection);
  if (g_server.pid > 0) {
    kill(g_server.pid, SIGTERM);
    waitpid(g_server.pid, nullptr, 0);
  }
}

// Starts the program on the private server with the xcb platform. Any inherited DISPLAY,
// QT_QPA_PLATFORM or QT_SCALE_FACTOR is removed first, so the caller's settings cannot redirect or
// rescale the window. posix_spawn does not search PATH, so `program` must be a path.
pid_t Spawn(const std::string& program, const std::string& argument) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "DISPLAY=", 8) == 0 || std::strncmp(*e, "QT_QPA_PLATFORM=", 16) == 0 ||
        std::strncmp(*e, "QT_SCALE_FACTOR=", 16) == 0) {
      continue;
    }
    env_text.emplace_back(*e);
  }
  env_text.push_back("DISPLAY=" + g_server.display);
  env_text.push_back("QT_QPA_PLATFORM=xcb");
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::string path = program;
  std::string arg = argument;
  // An empty argument leaves a null here, which ends argv after the program name.
  char* argv[] = {path.data(), arg.empty() ? nullptr : arg.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, env.data()) != 0) {
    Die("cannot start the program");
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The next top-level window mapped on the server.
xcb_window_t WaitForMap(Clock::time_point deadline) {
  // Polls without blocking and sleeps 200 µs between empty polls, so the deadline is checked even
  // when no events arrive.
  while (Clock::now() < deadline) {
    std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(
        xcb_poll_for_event(g_server.connection), &std::free);
    if (!event) {
      if (xcb_connection_has_error(g_server.connection)) Die("lost the server");
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    // The high bit marks events sent with SendEvent; masking it off accepts those too. Only events
    // reported through the root's selection count.
    if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
      const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
      if (map->event == g_server.root) return map->window;
    }
  }
  Die("no window appeared within the time limit");
}

// Reads one pixel at x = 2 and half the window's height (height 355 gives y = 177) and reports
// whether any of its first three bytes is nonzero. A failed request, for example on a window
// already destroyed, yields false, so the caller keeps polling until its own limit.
bool PaintedAt(xcb_window_t window) {
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
      g_server.connection, xcb_get_geometry(g_server.connection, window), nullptr);
  if (geometry == nullptr) return false;
  const int16_t x = 2;
  const auto y = static_cast<int16_t>(geometry->height / 2);
  std::free(geometry);
  xcb_get_image_reply_t* image = xcb_get_image_reply(
      g_server.connection,
      xcb_get_image(g_server.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, 1, 1, 0x00FFFFFF),
      nullptr);
  if (image == nullptr) return false;
  const uint8_t* data = xcb_get_image_data(image);
  const int length = xcb_get_image_data_length(image);
  bool painted = false;
  for (int i = 0; i < std::min(length, 3); ++i) painted = painted || data[i] != 0;
  std::free(image);
  return painted;
}

// Parses a line such as "VmRSS:    40960 kB"; atol skips the blanks and stops at the unit. Returns
// -1 when the file or the line is absent, for example once the process has gone.
long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// CPU time the process has used so far, all its threads together: unlike the wall time, this
// hardly depends on what else the machine is doing.
double CpuSeconds(pid_t pid) {
  // Each thread's schedstat begins with its nanoseconds on the CPU; the "." and ".." entries are
  // skipped.
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  if (auto* tasks = opendir(dir.c_str())) {
    while (const dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream sched(dir + "/" + entry->d_name + "/schedstat");
      unsigned long long on_cpu_ns = 0;
      if (sched >> on_cpu_ns) total += static_cast<double>(on_cpu_ns) * 1e-9;
    }
    closedir(tasks);
  }
  return total;
}

// Discards queued events, so an unmap or map left over from an earlier run is not taken for the
// next program's window.
void Drain() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(g_server.connection)) std::free(event);
}

// visible_s runs from spawn to the first painted pixel, mapped_s from spawn to the MapNotify.
// cpu_s is taken at the first paint, and rss_kb one second after the map.
struct Run {
  double visible_s;
  double mapped_s;
  double cpu_s;
  long rss_kb;
};

Run StartOnce(const std::string& program, const std::string& argument = {}) {
  Drain();
  const Clock::time_point start = Clock::now();
  const pid_t pid = Spawn(program, argument);
  const xcb_window_t window = WaitForMap(start + std::chrono::seconds(20));
  const Clock::time_point mapped = Clock::now();
  Clock::time_point painted = mapped;
  while (!PaintedAt(window)) {
    if (Clock::now() - mapped > std::chrono::seconds(10)) Die("the window was never painted");
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    painted = Clock::now();
  }
  painted = Clock::now();
  // CPU time is read right after the first paint, before the wait below, so it covers only the
  // work up to the painted window.
  const double cpu = CpuSeconds(pid);
  // If painting took longer than a second after the map, this returns at once.
  std::this_thread::sleep_until(mapped + std::chrono::seconds(1));
  const long rss = ResidentKilobytes(pid);
  // Reaping the child before draining leaves no process or pending events behind for the next run.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  Drain();
  return Run{std::chrono::duration<double>(painted - start).count(),
             std::chrono::duration<double>(mapped - start).count(), cpu, rss};
}

// The manual time reported to the library is the time to the painted window. The counters are
// per-iteration means; for example, three runs of 40960 kB give rss_MB = 122880 / 3 / 1024 = 40.
void BM_Startup(benchmark::State& state, const std::string& label, const std::string& program,
                const std::string& argument) {
  double rss_total = 0, mapped_total = 0, cpu_total = 0;
  for (auto _ : state) {
    const Run run = StartOnce(program, argument);
    state.SetIterationTime(run.visible_s);
    g_times[label].push_back(run.visible_s);
    g_cpu[label].push_back(run.cpu_s);
    cpu_total += run.cpu_s;
    rss_total += static_cast<double>(run.rss_kb);
    mapped_total += run.mapped_s;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["rss_MB"] = rss_total / n / 1024.0;
  state.counters["mapped_ms"] = mapped_total / n * 1000.0;
  state.counters["cpu_ms"] = cpu_total / n * 1000.0;
}

// Takes its own copy to sort. For an even count it returns the upper middle: {1,2,3,4} gives 3. An
// empty vector gives 0.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  StartServer();
  // Paths fixed when this file is compiled.
  const std::string zerdan = ZERDAN_EXE;
  const std::string bare = BARE_EXE;
  const char* other_env = std::getenv("ZERDAN_STARTUP_OTHER");
  const std::string other = other_env != nullptr ? other_env : "";
  const char* rounds_env = std::getenv("ZERDAN_STARTUP_ROUNDS");
  // A non-numeric value parses as 0 and is raised to 1 round.
  const int rounds = rounds_env != nullptr ? std::max(1, std::atoi(rounds_env)) : 5;
  const int iterations = 3;
  // One untimed start of each, so each finds its libraries in the page cache.
  StartOnce(zerdan);
  StartOnce(bare);
  if (!other.empty()) StartOnce(other);
  // Rounds alternate between the programs so that a change in the machine's load during the run
  // weighs on all alike.
  for (int round = 0; round < rounds; ++round) {
    // Each round registers every benchmark again, so with 5 rounds and 3 iterations each program
    // is started 15 times. All samples under one label go into the same g_times entry.
    if (!other.empty()) {
      benchmark::RegisterBenchmark("Startup/other_zerdan", BM_Startup, std::string("other"), other,
                                   std::string())
          ->Iterations(iterations)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("Startup/zerdan", BM_Startup, std::string("zerdan"), zerdan,
                                 std::string())
        ->Iterations(iterations)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Startup/bare_qt_window", BM_Startup, std::string("bare"), bare,
                                 std::string())
        ->Iterations(iterations)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    // For reference: the bare window with one label, so it loads the fonts too.
    benchmark::RegisterBenchmark("Startup/bare_qt_window_with_label", BM_Startup,
                                 std::string("bare_label"), bare, std::string("--label"))
        ->Iterations(iterations)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  // Runs the registrations in the order they were made, so the rounds interleave as registered.
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The server can stop here because all samples are already in g_times and g_cpu.
  StopServer();
  // The summary needs samples from both the calculator and the bare window; a benchmark filter
  // that skips either one prints nothing here.
  if (!g_times["zerdan"].empty() && !g_times["bare"].empty()) {
    // The ratio is calculator over bare, so 120 ms against 80 ms prints 1.50.
    const double z = Median(g_times["zerdan"]), b = Median(g_times["bare"]);
    std::printf(
        "median time to first painted window: zerdan %.1f ms, bare Qt window %.1f ms, ratio %.2f\n",
        z * 1000, b * 1000, z / b);
    const double zc = Median(g_cpu["zerdan"]), bc = Median(g_cpu["bare"]);
    std::printf("median CPU time until then: zerdan %.1f ms, bare Qt window %.1f ms, ratio %.2f\n",
                zc * 1000, bc * 1000, zc / bc);
    // Unlike the lines above, these ratios set the calculator against the labelled window, so a
    // ratio near 1 means most of the extra time is font loading.
    const double l = Median(g_times["bare_label"]), lc = Median(g_cpu["bare_label"]);
    std::printf("bare Qt window with a label: %.1f ms (ratio %.2f), CPU %.1f ms (ratio %.2f)\n",
                l * 1000, z / l, lc * 1000, zc / lc);
    if (!g_times["other"].empty()) {
      const double o = Median(g_times["other"]), oc = Median(g_cpu["other"]);
      // The other build is compared with the bare window, the same baseline used for the
      // calculator above.
      std::printf("other build %s: %.1f ms (ratio %.2f), CPU %.1f ms (ratio %.2f)\n", other.c_str(),
                  o * 1000, o / b, oc * 1000, oc / bc);
    }
  }
  return 0;
}
