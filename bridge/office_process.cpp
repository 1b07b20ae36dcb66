#include "bridge/office_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <set>
#include <sstream>
#include <thread>

#include "bridge/office_link.h"
#include "bridge/prepared_profile.h"

extern char** environ;

namespace zerdan::bridge {

namespace {

// The office's exit codes that ask its launcher to start it again (a fresh profile does that).
constexpr int kRestartAfterCrash = 79;
constexpr int kRestart = 81;
constexpr int kMaxRestarts = 3;
constexpr const char* kFolderPrefix = "zerdan-";

std::string FileUrl(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path.string()) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::strchr("/-._~", c)) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

std::filesystem::path ProfileOf(const std::filesystem::path& folder) { return folder / "profile"; }

// The office names the pipe it uses to find a running instance of itself after its profile:
// the MD5 of the profile's URL in UTF-16, each byte in hexadecimal without leading zeros.
std::string SingleInstancePipeName(const std::filesystem::path& folder) {
  const QString url = QString::fromStdString(FileUrl(ProfileOf(folder)));
  QByteArray utf16;
  for (QChar c : url) {
    utf16.append(static_cast<char>(c.unicode() & 0xff));
    utf16.append(static_cast<char>(c.unicode() >> 8));
  }
  std::string name = "SingleOfficeIPC_";
  for (unsigned char byte : QCryptographicHash::hash(utf16, QCryptographicHash::Md5)) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%x", byte);
    name += digits;
  }
  return name;
}

std::string RandomHex() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EOfficeError("no random numbers: " + std::string(std::strerror(errno)));
    }
    got += static_cast<size_t>(n);
  }
  std::string hex;
  for (unsigned char b : bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

// Field 22 of /proc/<pid>/stat, the start time in clock ticks since boot; empty when it is gone.
std::string StartTime(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  auto end_of_name = text.rfind(')');
  if (end_of_name == std::string::npos) return {};
  std::istringstream fields(text.substr(end_of_name + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  return field;
}

bool OwnerAlive(const std::string& tag) {
  auto dot = tag.find('.');
  if (dot == std::string::npos) return true;
  std::string start = StartTime(tag.substr(0, dot));
  return !start.empty() && start == tag.substr(dot + 1);
}

std::string CommandLine(pid_t pid) {
  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(cmdline)), {});
}

// True once the process has ended; leaves it unreaped, so its group id cannot be reused yet.
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return errno == ECHILD;
  return info.si_pid == pid;
}

// The process groups of the offices that run now, killed when the program exits in order; the
// system kills an office by itself when the program dies otherwise.
std::mutex live_mutex;
std::set<pid_t> live_groups;

void KillLiveGroups() {
  std::lock_guard lock(live_mutex);
  for (pid_t group : live_groups) kill(-group, SIGKILL);
}

void AddLiveGroup(pid_t group) {
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(KillLiveGroups); });
  std::lock_guard lock(live_mutex);
  live_groups.insert(group);
}

// Kills whatever is left of the group, then reaps the leader; gives its exit status.
int KillAndReap(pid_t pid) {
  {
    std::lock_guard lock(live_mutex);
    live_groups.erase(pid);
    kill(-pid, SIGKILL);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Every office is forked by this one thread, which lives as long as the program: the system's
// signal on the parent's death follows the thread that forked, not the process.
class Launcher {
 public:
  static Launcher& Instance() {
    static Launcher* launcher = new Launcher;  // never destroyed: its thread never ends
    return *launcher;
  }

  pid_t Fork(std::function<pid_t()> fork) {
    std::packaged_task<pid_t()> task(std::move(fork));
    auto result = task.get_future();
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
    return result.get();
  }

 private:
  Launcher() {
    std::thread([this] {
      for (;;) {
        std::packaged_task<pid_t()> task;
        {
          std::unique_lock lock(mutex_);
          ready_.wait(lock, [this] { return !tasks_.empty(); });
          task = std::move(tasks_.front());
          tasks_.pop_front();
        }
        task();
      }
    }).detach();
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::packaged_task<pid_t()>> tasks_;
};

// A socket of this user at `path`: the process that listens on it (0 if none, kUnknownListener
// when someone does but cannot be asked), or -1 when the path is anything else.
constexpr pid_t kUnknownListener = std::numeric_limits<pid_t>::max();

pid_t ListenerOfOurSocket(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  pid_t listener = kUnknownListener;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno == ECONNREFUSED) listener = 0;
  } else {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid())
      listener = peer.pid;
  }
  close(fd);
  return listener;
}

// Removes the sockets that nobody listens on any more (whatever mode the office gave them); gives
// true when none is left that somebody still listens on.
bool RemoveStalePipes(const std::vector<std::string>& pipes) {
  bool all = true;
  for (const auto& pipe : pipes) {
    pid_t listener = ListenerOfOurSocket(pipe);
    if (listener == 0)
      unlink(pipe.c_str());
    else if (listener > 0)
      all = false;
  }
  return all;
}

// Ends an office that a program now gone left running in `folder`, found by the pipes it serves.
void KillOrphanOf(const std::filesystem::path& folder) {
  const std::string mark = "-env:UserInstallation=" + FileUrl(ProfileOf(folder));
  for (const auto& pipe : PipesOfPrivateFolder(folder)) {
    pid_t orphan = ListenerOfOurSocket(pipe);
    if (orphan <= 0 || orphan == kUnknownListener ||
        CommandLine(orphan).find(mark) == std::string::npos)
      continue;
    kill(getpgid(orphan) == orphan ? -orphan : orphan, SIGKILL);
    for (int i = 0; i < 100 && kill(orphan, 0) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

std::string OfficePipePath(const std::string& pipe_name) {
  return "/tmp/OSL_PIPE_" + std::to_string(geteuid()) + "_" + pipe_name;
}

PipeProbe ProbeOfficePipe(const std::string& path) {
  PipeProbe probe;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    probe.state = errno == ENOENT ? PipeState::Absent : PipeState::Refused;
    return probe;
  }
  probe.state = PipeState::Refused;
  // Only a socket of our own that nobody else may open, served by one of our processes, is a
  // pipe to our office.
  if ((st.st_mode & 077) != 0) return probe;
  const pid_t listener = ListenerOfOurSocket(path);
  if (listener == 0) {
    probe.state = PipeState::Stale;
  } else if (listener > 0 && listener != kUnknownListener) {
    probe.state = PipeState::Ours;
    probe.peer = listener;
  }
  return probe;
}

std::string PrivateFolderName() { return kFolderPrefix + OwnerTag() + "-" + RandomHex(); }

std::string OwnerTag() {
  static const std::string tag = [] {
    std::string pid = std::to_string(getpid());
    return pid + "." + StartTime(pid);
  }();
  return tag;
}

std::vector<std::string> PipesOfPrivateFolder(const std::filesystem::path& folder) {
  return {OfficePipePath(folder.filename().string()),
          OfficePipePath(SingleInstancePipeName(folder))};
}

void RemoveLeftovers(const std::filesystem::path& temp_root) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(temp_root, error)) {
    // zerdan-<pid>.<start time>-<32 hexadecimal digits>
    const std::string name = entry.path().filename().string();
    if (name.rfind(kFolderPrefix, 0) != 0) continue;
    const std::string rest = name.substr(std::strlen(kFolderPrefix));
    auto dash = rest.rfind('-');
    if (dash == std::string::npos || rest.size() - dash - 1 != 32) continue;
    const std::string tag = rest.substr(0, dash);
    if (tag.find_first_not_of("0123456789.") != std::string::npos) continue;
    struct stat st {};
    if (lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
      continue;
    if (OwnerAlive(tag)) continue;
    KillOrphanOf(entry.path());
    // An office that was killed closes its pipes only as it finishes dying.
    const auto pipes = PipesOfPrivateFolder(entry.path());
    for (int i = 0; i < 100 && !RemoveStalePipes(pipes); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::filesystem::remove_all(entry.path(), error);
  }
}

std::unique_ptr<OfficeProcess> OfficeProcess::Start(const std::string& program,
                                                    const std::string& pipe_name,
                                                    const std::filesystem::path& temp_root,
                                                    bool private_home,
                                                    const std::filesystem::path& prepared) {
  std::unique_ptr<OfficeProcess> office(new OfficeProcess);
  // The folder's name is the pipe's: both unguessable, both tell whose program made them.
  for (int attempt = 0;; ++attempt) {
    auto folder = temp_root / PrivateFolderName();
    if (mkdir(folder.c_str(), 0700) == 0) {
      office->folder_ = folder;
      break;
    }
    if (errno != EEXIST || attempt == 3)
      throw EOfficeError("cannot make a private folder: " + std::string(std::strerror(errno)));
  }
  const auto& folder = office->folder_;
  std::error_code ignored;
  const std::vector<std::string> subfolders = {"tmp", "cache", "config", "home"};
  for (const auto& sub : subfolders) {
    if (mkdir((folder / sub).c_str(), 0700) != 0) {
      int error = errno;
      std::filesystem::remove_all(folder, ignored);
      throw EOfficeError("cannot make a private folder: " + std::string(std::strerror(error)));
    }
  }
  if (!prepared.empty()) office->from_prepared_ = CopyPreparedProfile(prepared, folder);
  office->pipe_name_ = pipe_name.empty() ? folder.filename().string() : pipe_name;
  office->pipe_path_ = OfficePipePath(office->pipe_name_);
  office->argv_ = {program, "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
                   "--nolockcheck", "--accept=pipe,name=" + office->pipe_name_ + ";urp;",
                   "-env:UserInstallation=" + FileUrl(ProfileOf(folder)),
                   // Left to itself, the office makes the installation's shared extension cache.
                   "-env:UNO_SHARED_PACKAGES_CACHE=" + FileUrl(folder / "shared")};
  // Its temporary files and caches stay in the folder too.
  std::vector<std::pair<std::string, std::string>> own = {
      {"TMPDIR", (folder / "tmp").string()},
      {"XDG_CACHE_HOME", (folder / "cache").string()},
      {"XDG_CONFIG_HOME", (folder / "config").string()},
  };
  if (private_home) own.emplace_back("HOME", (folder / "home").string());
  for (char** variable = environ; *variable; ++variable) {
    std::string entry = *variable;
    bool replaced = false;
    for (const auto& [key, value] : own) replaced = replaced || entry.rfind(key + "=", 0) == 0;
    if (!replaced) office->env_.push_back(entry);
  }
  for (const auto& [key, value] : own) office->env_.push_back(key + "=" + value);

  std::lock_guard lock(office->mutex_);
  office->Spawn();
  return office;
}

void OfficeProcess::Spawn() {
  std::vector<char*> argv, envp;
  for (auto& arg : argv_) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (auto& variable : env_) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const pid_t parent = getpid();
  int error = 0;
  pid_t pid = Launcher::Instance().Fork([&]() -> pid_t {
    // Everything the child needs is made before the fork: after it, only async-signal-safe calls.
    pid_t child = fork();
    if (child == 0) {
      // The office must not outlive this program, however it ends.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      setpgid(0, 0);
      int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
      }
      close_range(3, ~0U, 0);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (child < 0) {
      error = errno;
    } else {
      setpgid(child, child);
      AddLiveGroup(child);
    }
    return child;
  });
  if (pid < 0) {
    CleanUpLocked();
    finished_ = true;
    throw EOfficeError("cannot start the office: " + std::string(std::strerror(error)));
  }
  pid_ = pid;
  running_ = true;
}

bool OfficeProcess::Alive() {
  std::lock_guard lock(mutex_);
  if (finished_ || !running_) return false;
  if (!HasEnded(pid_)) return true;
  int status = KillAndReap(pid_);
  running_ = false;
  if (WIFEXITED(status) &&
      (WEXITSTATUS(status) == kRestart || WEXITSTATUS(status) == kRestartAfterCrash) &&
      restarts_ < kMaxRestarts) {
    ++restarts_;
    Spawn();
    return true;
  }
  return false;
}

bool OfficeProcess::Ended() {
  std::lock_guard lock(mutex_);
  return finished_ || !running_ || HasEnded(pid_);
}

pid_t OfficeProcess::Pid() {
  std::lock_guard lock(mutex_);
  return pid_;
}

void OfficeProcess::WaitUntilServing(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // The office makes its pipe with the user's umask; only the user may reach it.
    struct stat st {};
    if (lstat(pipe_path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid() &&
        (st.st_mode & 077) != 0)
      chmod(pipe_path_.c_str(), S_IRWXU);
    PipeProbe probe = ProbeOfficePipe(pipe_path_);
    switch (probe.state) {
      case PipeState::Ours:
        if (probe.peer != Pid()) throw EOfficeError("another process serves the office's pipe");
        return;
      case PipeState::Refused:
        throw EOfficeError("the office's pipe is not private");
      case PipeState::Absent:
      case PipeState::Stale:
        break;
    }
    if (!Alive()) throw EOfficeError("the office ended while starting");
    if (std::chrono::steady_clock::now() >= deadline)
      throw EOfficeError("the office did not open its pipe in time");
    // An office on a prepared profile serves within a few tenths of a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void OfficeProcess::Finish(std::chrono::milliseconds limit) { End(limit, false); }

std::optional<std::filesystem::path> OfficeProcess::FinishKeepingFolder(
    std::chrono::milliseconds limit) {
  return End(limit, true);
}

std::optional<std::filesystem::path> OfficeProcess::End(std::chrono::milliseconds limit,
                                                        bool keep_folder) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (finished_) return std::nullopt;
      const bool ended = running_ && HasEnded(pid_);
      if (!running_ || ended || std::chrono::steady_clock::now() >= deadline) {
        int status = -1;
        if (running_) status = KillAndReap(pid_);
        running_ = false;
        finished_ = true;
        if (keep_folder && ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
          RemovePipesLocked();
          return folder_;
        }
        CleanUpLocked();
        return std::nullopt;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void OfficeProcess::RemovePipesLocked() {
  // A killed office leaves its sockets behind, and one that is still dying holds them a moment.
  std::vector<std::string> pipes = PipesOfPrivateFolder(folder_);
  pipes.push_back(pipe_path_);
  for (int i = 0; i < 50 && !RemoveStalePipes(pipes); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void OfficeProcess::CleanUpLocked() {
  RemovePipesLocked();
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

OfficeProcess::~OfficeProcess() { Kill(); }

}  // namespace zerdan::bridge
