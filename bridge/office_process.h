#pragma once

// The private office: started by this program with a temporary profile of its own, serving a pipe
// that only the current user can reach. Plain POSIX, no Qt.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zerdan::bridge {

// Where the office's pipe of this name lives for the current user.
std::string OfficePipePath(const std::string& pipe_name);

enum class PipeState {
  Absent,   // nothing there
  Stale,    // our socket, but nobody listens (left by an office that was killed)
  Ours,     // served by a process of the current user, reachable by nobody else
  Refused,  // anything else: another owner, open to others, not a socket, another peer
};

struct PipeProbe {
  PipeState state = PipeState::Absent;
  pid_t peer = 0;  // the serving process, when Ours
};

// Looks at the pipe without making a link through it.
PipeProbe ProbeOfficePipe(const std::string& path);

// An office process this program started: its own process group, umask 077, standard streams on
// /dev/null, a profile in a fresh 0700 folder. Thread-safe.
class OfficeProcess {
 public:
  // Starts `program` (no shell) to serve `pipe_name`; the profile goes under `temp_root`.
  // Throws OfficeError when the profile or the process cannot be made.
  static std::unique_ptr<OfficeProcess> Start(const std::string& program,
                                              const std::string& pipe_name,
                                              const std::filesystem::path& temp_root);
  ~OfficeProcess();  // Kill()
  OfficeProcess(const OfficeProcess&) = delete;
  OfficeProcess& operator=(const OfficeProcess&) = delete;

  // While the office boots: true if it still runs. An office that asks to be restarted (as it
  // does on a fresh profile) is started again; one that ended otherwise gives false.
  bool Alive();
  // Returns once the office serves its pipe; throws OfficeError if it ends first, if the pipe
  // turns out not to be private, or at the deadline.
  void WaitUntilServing(std::chrono::steady_clock::time_point deadline);
  // Waits up to `limit` for the office to end by itself, then kills it; reaps it and removes
  // its profile and any pipe it left. Idempotent.
  void Finish(std::chrono::milliseconds limit);
  // Finish without waiting.
  void Kill() { Finish(std::chrono::milliseconds(0)); }

  pid_t Pid() const { return pid_; }
  const std::filesystem::path& Profile() const { return profile_; }

 private:
  OfficeProcess() = default;
  void Spawn();          // with mutex_ held
  void CleanUpLocked();  // with mutex_ held, after the process is reaped

  std::mutex mutex_;
  std::vector<std::string> argv_;
  std::string pipe_path_;
  std::vector<std::string> pipes_;  // every pipe it serves, once it serves ours
  std::filesystem::path profile_;
  pid_t pid_ = 0;
  bool running_ = false;
  bool finished_ = false;
  int restarts_ = 0;
};

}  // namespace zerdan::bridge
