// The window under a real Wayland compositor: a headless weston of its own, the window started
// in it, its screen taken by the compositor's screenshooter, and the window closed again. Skipped
// only when weston cannot start here.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// A child process that is killed, if still running, when this goes out of scope.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Stop(); }

  // Starts `argv` with `env` added to this process's environment, in `dir`.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& log, int* stdin_fd = nullptr, int* stdout_fd = nullptr) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
    env_text.insert(env_text.end(), env.begin(), env.end());
    std::vector<char*> envp, args;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (auto& a : argv_copy) args.push_back(a.data());
    args.push_back(nullptr);
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdin_fd != nullptr) {
      if (pipe(in) != 0) return false;
      posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
      posix_spawn_file_actions_addclose(&actions, in[1]);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (stdout_fd != nullptr) {
      if (pipe(out) != 0) return false;
      posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, out[0]);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                       O_WRONLY | O_CREAT | O_APPEND, 0600);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (stdin_fd != nullptr) {
      close(in[0]);
      *stdin_fd = in[1];
    }
    if (stdout_fd != nullptr) {
      close(out[1]);
      *stdout_fd = out[0];
    }
    if (rc != 0) pid_ = -1;
    return rc == 0;
  }

  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      status_ = status;
      return false;
    }
    return true;
  }

  // Waits until the child ends or the time is up; true if it ended.
  bool WaitUntil(Clock::time_point deadline) {
    while (Running()) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  void Stop() {
    if (!Running()) return;
    kill(pid_, SIGTERM);
    if (!WaitUntil(Clock::now() + std::chrono::seconds(5))) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
      pid_ = -1;
    }
  }

  int status() const { return status_; }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// Reads lines from `fd` until one equals `wanted`, the stream ends or the time is up.
bool ReadUntil(int fd, const std::string& wanted, Clock::time_point deadline, std::string& seen) {
  std::string line;
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    if (read(fd, &c, 1) != 1) return false;
    seen += c;
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line == wanted) return true;
    line.clear();
  }
  return false;
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class WaylandSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zerdan-wayland-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
    socket = "zerdan-" + std::to_string(getpid());
    env = {"XDG_RUNTIME_DIR=" + dir.string(), "XDG_CONFIG_HOME=" + dir.string(),
           "WAYLAND_DISPLAY=" + socket};
  }
  void TearDown() override {
    weston.Stop();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  // A headless weston of the test's own; false, with the reason, when it cannot start here.
  bool StartWeston() {
    const std::string weston_log = (dir / "weston.log").string();
    // The pixman renderer, so the screenshooter has pixels to give; --debug lets any client take
    // a screenshot.
    if (!weston.Start(
            {"weston", "--backend=headless-backend.so", "--use-pixman", "--socket=" + socket,
             "--idle-time=0", "--debug", "--width=1024", "--height=768"},
            env, weston_log)) {
      skip_reason = "weston cannot start here";
      return false;
    }
    const auto socket_ready = Clock::now() + std::chrono::seconds(20);
    while (!fs::exists(dir / socket)) {
      if (!weston.Running() || Clock::now() > socket_ready) {
        skip_reason = "weston did not come up:\n" + FileText(weston_log);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  // What the compositor shows now; a null image when the screenshooter failed.
  QImage Screenshot() {
    const fs::path shots = dir / "shots";
    fs::create_directories(shots);
    Child shooter;
    if (!shooter.Start({"sh", "-c", "cd '" + shots.string() + "' && exec weston-screenshooter"},
                       env, (dir / "shooter.log").string()) ||
        !shooter.WaitUntil(Clock::now() + std::chrono::seconds(20))) {
      return QImage();
    }
    QImage screen;
    for (const auto& entry : fs::directory_iterator(shots)) {
      screen.load(QString::fromStdString(entry.path().string()));
      fs::remove(entry.path());
    }
    return screen;
  }

  // The keypad's pure blue pixels and its red digits' pixels.
  static void CountKeypad(const QImage& screen, int& blue, int& red) {
    blue = red = 0;
    for (int y = 0; y < screen.height(); ++y) {
      for (int x = 0; x < screen.width(); ++x) {
        const QColor c = screen.pixelColor(x, y);
        blue += c == QColor(0, 0, 255);
        red += c.red() > 240 && c.green() < 40 && c.blue() < 40;
      }
    }
  }

  // In WAYLAND_DEBUG traffic: the toplevel, as "xdg_toplevel@N", that was given `title`.
  static std::string ToplevelTitled(const std::string& traffic, const std::string& title) {
    const std::string call = ".set_title(\"" + title + "\")";
    const std::size_t at = traffic.find(call);
    if (at == std::string::npos) return {};
    const std::size_t start = traffic.rfind("xdg_toplevel@", at);
    return start == std::string::npos ? std::string() : traffic.substr(start, at - start);
  }

  fs::path dir;
  std::string socket;
  std::vector<std::string> env;
  Child weston;
  std::string skip_reason;
};

TEST_F(WaylandSmoke, WindowStartsPaintsResizesAndQuitsCleanly) {
  if (!StartWeston()) GTEST_SKIP() << skip_reason;

  Child probe;
  int to_probe = -1, from_probe = -1;
  const std::string probe_log = (dir / "probe.log").string();
  std::vector<std::string> probe_env = env;
  probe_env.push_back("QT_QPA_PLATFORM=wayland");
  // The protocol traffic, to see what the window asks of the compositor.
  probe_env.push_back("WAYLAND_DEBUG=1");
  ASSERT_TRUE(probe.Start({ZERDAN_WAYLAND_PROBE}, probe_env, probe_log, &to_probe, &from_probe));
  std::string said;
  const bool box_shown =
      ReadUntil(from_probe, "BOX SHOWN", Clock::now() + std::chrono::seconds(60), said);
  ASSERT_TRUE(box_shown) << said << FileText(probe_log);

  // The window menu offers no keyboard Move: a Wayland window cannot place itself.
  EXPECT_NE(said.find("MENU RestoreAction=off MoveAction=off SizeAction=on MinimiseAction=on "
                      "MaximiseAction=on CloseAction=on\n"),
            std::string::npos)
      << said;
  // The box is transient for the window, so a compositor that places boxes puts it over it; it
  // has the program's own title bar: the whole title and a close button only.
  for (const char* line : {"BOX transient=yes\n", "BOX frameless=yes\n",
                           "BOX buttons=CloseButton\n", "BOX title=whole\n"}) {
    EXPECT_NE(said.find(line), std::string::npos) << line << said;
  }
  // And the compositor was told so: the box's toplevel names the window's as its parent.
  const std::string traffic = FileText(probe_log);
  const std::string window_toplevel = ToplevelTitled(traffic, "Zerdan 3.0");
  const std::string box_toplevel = ToplevelTitled(traffic, "О программе");
  ASSERT_FALSE(window_toplevel.empty() || box_toplevel.empty()) << said;
  EXPECT_NE(traffic.find(box_toplevel + ".set_parent(" + window_toplevel + ")"), std::string::npos)
      << box_toplevel << " " << window_toplevel;
  ASSERT_EQ(write(to_probe, "close the box\n", 14), 14);
  const bool ready = ReadUntil(from_probe, "READY", Clock::now() + std::chrono::seconds(60), said);
  ASSERT_TRUE(ready) << said << FileText(probe_log);

  // What the compositor shows: the window's keypad with its red digits. The shell fades new
  // windows in, so a few screenshots may be needed.
  int blue = 0, red = 0;
  for (int attempt = 0; attempt < 20 && (blue <= 100 || red <= 10); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const QImage screen = Screenshot();
    ASSERT_FALSE(screen.isNull()) << FileText(dir / "shooter.log");
    CountKeypad(screen, blue, red);
  }
  EXPECT_GT(blue, 100) << "no keypad on the compositor's screen";
  EXPECT_GT(red, 10) << "no red digits on the compositor's screen";

  // The window's own close button ends the program with exit code 0.
  ASSERT_EQ(write(to_probe, "quit\n", 5), 5);
  close(to_probe);
  ASSERT_TRUE(probe.WaitUntil(Clock::now() + std::chrono::seconds(30)))
      << "the window did not quit\n"
      << FileText(probe_log);
  close(from_probe);
  ASSERT_TRUE(WIFEXITED(probe.status())) << FileText(probe_log);
  EXPECT_EQ(WEXITSTATUS(probe.status()), 0) << said << FileText(probe_log);
  // The compositor is still there: the window left it alone.
  EXPECT_TRUE(weston.Running());
}

// Waits until `log` holds `wanted` after `after`, or the time is up.
bool LogShows(const fs::path& log, const std::string& after, const std::string& wanted,
              Clock::time_point deadline) {
  while (Clock::now() < deadline) {
    const std::string text = FileText(log);
    const std::size_t first = text.find(after);
    if (first != std::string::npos && text.find(wanted, first) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST_F(WaylandSmoke, MinimizedStartGoesDownOnceTheCompositorHasConfiguredTheWindow) {
  if (!StartWeston()) GTEST_SKIP() << skip_reason;
  Child zerdan;
  const fs::path log = dir / "zerdan.log";
  std::vector<std::string> zerdan_env = env;
  zerdan_env.push_back("QT_QPA_PLATFORM=wayland");
  zerdan_env.push_back("WAYLAND_DEBUG=1");
  ASSERT_TRUE(zerdan.Start({ZERDAN_EXECUTABLE, "--minimized"}, zerdan_env, log.string()));
  // Weston drops a request to minimise that comes before the window's first configure.
  ASSERT_TRUE(
      LogShows(log, ".ack_configure(", ".set_minimized()", Clock::now() + std::chrono::seconds(60)))
      << FileText(log);
  // Then the window leaves the screen: no keypad in what the compositor shows.
  int blue = -1, red = -1;
  for (const auto deadline = Clock::now() + std::chrono::seconds(20);
       blue != 0 && Clock::now() < deadline;) {
    const QImage screen = Screenshot();
    ASSERT_FALSE(screen.isNull()) << FileText(dir / "shooter.log");
    CountKeypad(screen, blue, red);
  }
  EXPECT_EQ(blue, 0) << "the keypad is still on the compositor's screen";
  EXPECT_TRUE(zerdan.Running());
}

}  // namespace
