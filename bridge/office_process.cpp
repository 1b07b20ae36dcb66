#include "bridge/office_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "bridge/office_link.h"

extern char** environ;

namespace zerdan::bridge {

namespace {

// The office's exit codes that ask its launcher to start it again (a fresh profile does that).
constexpr int kRestartAfterCrash = 79;
constexpr int kRestart = 81;
constexpr int kMaxRestarts = 3;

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

// True once the process has ended; leaves it unreaped, so its group id cannot be reused yet.
bool Ended(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return errno == ECHILD;
  return info.si_pid == pid;
}

// Kills whatever is left of the group, then reaps the leader; gives its exit status.
int KillAndReap(pid_t pid) {
  kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// The office's pipes in the system's pipe folder, found by the sockets the process holds. The
// office makes more than the one we ask for, and one that is killed leaves them all behind.
std::vector<std::string> PipesOf(pid_t pid) {
  std::set<std::string> inodes;
  std::error_code error;
  for (const auto& fd :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  const std::string prefix = OfficePipePath("");
  std::vector<std::string> pipes;
  std::ifstream table("/proc/net/unix");
  std::string line;
  std::getline(table, line);  // header
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string address, refs, protocol, flags, type, state, inode, path;
    fields >> address >> refs >> protocol >> flags >> type >> state >> inode >> path;
    if (inodes.count(inode) && path.rfind(prefix, 0) == 0) pipes.push_back(path);
  }
  return pipes;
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
  // Only a socket of our own that nobody else may open is a pipe to our office.
  if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) return probe;

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return probe;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return probe;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno == ECONNREFUSED) probe.state = PipeState::Stale;
    close(fd);
    return probe;
  }
  // And the process that listens must be one of ours.
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid()) {
    probe.state = PipeState::Ours;
    probe.peer = peer.pid;
  }
  close(fd);
  return probe;
}

std::unique_ptr<OfficeProcess> OfficeProcess::Start(const std::string& program,
                                                    const std::string& pipe_name,
                                                    const std::filesystem::path& temp_root) {
  std::unique_ptr<OfficeProcess> office(new OfficeProcess);
  std::string pattern = (temp_root / "zerdan-office-XXXXXX").string();
  if (!mkdtemp(pattern.data()))  // 0700
    throw OfficeError("cannot make a profile folder: " + std::string(std::strerror(errno)));
  office->profile_ = pattern;
  office->pipe_path_ = OfficePipePath(pipe_name);
  office->argv_ = {program,
                   "--headless",
                   "--invisible",
                   "--norestore",
                   "--nologo",
                   "--nodefault",
                   "--nolockcheck",
                   "--accept=pipe,name=" + pipe_name + ";urp;",
                   "-env:UserInstallation=" + FileUrl(office->profile_)};
  std::lock_guard lock(office->mutex_);
  office->Spawn();
  return office;
}

void OfficeProcess::Spawn() {
  std::vector<char*> argv;
  for (auto& arg : argv_) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Everything the child needs is made before the fork: after it, only async-signal-safe calls.
  pid_t pid = fork();
  if (pid < 0) {
    int error = errno;
    CleanUpLocked();
    finished_ = true;
    throw OfficeError("cannot start the office: " + std::string(std::strerror(error)));
  }
  if (pid == 0) {
    umask(077);  // its pipe and profile are for this user alone
    setpgid(0, 0);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    close_range(3, ~0U, 0);
    execve(argv[0], argv.data(), environ);
    _exit(127);
  }
  setpgid(pid, pid);
  pid_ = pid;
  running_ = true;
}

bool OfficeProcess::Alive() {
  std::lock_guard lock(mutex_);
  if (finished_ || !running_) return false;
  if (!Ended(pid_)) return true;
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

void OfficeProcess::WaitUntilServing(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    switch (ProbeOfficePipe(pipe_path_).state) {
      case PipeState::Ours: {
        std::lock_guard lock(mutex_);
        if (running_) pipes_ = PipesOf(pid_);
        return;
      }
      case PipeState::Refused:
        throw OfficeError("the office's pipe is not private");
      case PipeState::Absent:
      case PipeState::Stale:
        break;
    }
    if (!Alive()) throw OfficeError("the office ended while starting");
    if (std::chrono::steady_clock::now() >= deadline)
      throw OfficeError("the office did not open its pipe in time");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void OfficeProcess::Finish(std::chrono::milliseconds limit) {
  std::lock_guard lock(mutex_);
  if (finished_) return;
  if (running_) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!Ended(pid_) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    KillAndReap(pid_);
    running_ = false;
  }
  CleanUpLocked();
  finished_ = true;
}

void OfficeProcess::CleanUpLocked() {
  std::error_code ignored;
  if (!profile_.empty()) std::filesystem::remove_all(profile_, ignored);
  // A killed office leaves its sockets behind.
  pipes_.push_back(pipe_path_);
  for (const auto& pipe : pipes_)
    if (!pipe.empty() && ProbeOfficePipe(pipe).state == PipeState::Stale) unlink(pipe.c_str());
  pipes_.clear();
}

OfficeProcess::~OfficeProcess() { Kill(); }

}  // namespace zerdan::bridge
