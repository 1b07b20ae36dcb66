#pragma once

// The private office: started by this program in a private folder of its own (profile, temporary
// files, caches), serving a pipe with an unguessable name that only the current user can reach.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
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

// This process as the owner of private folders: its pid and start time, so that a later process
// with the same pid is not taken for it.
std::string OwnerTag();

// A fresh unguessable name for a private folder of this process: RemoveLeftovers knows it.
std::string PrivateFolderName();

// The pipes an office started in `folder` (a private folder made by OfficeProcess::Start) makes:
// the one it was asked to serve and the one it keeps to find itself.
std::vector<std::string> PipesOfPrivateFolder(const std::filesystem::path& folder);

// Removes what offices of programs of this user that are gone left under `temp_root`: their
// private folders, their pipes, and an office of theirs that still runs. Never touches a folder
// of another user or of a program that still runs.
void RemoveLeftovers(const std::filesystem::path& temp_root);

// An office process this program started: its own process group, killed by the system when this
// program ends, standard streams on /dev/null. Thread-safe.
class OfficeProcess {
 public:
  // Makes a private folder under `temp_root` and starts `program` (no shell) in it. With an empty
  // `pipe_name` the office serves a fresh unguessable pipe, named after the folder.
  // `private_home` also moves the office's home into the folder. With `prepared` (a checked
  // prepared copy) the office starts on a copy of it; where the copy fails, on a fresh profile.
  // Throws EOfficeError when the folder or the process cannot be made.
  static std::unique_ptr<OfficeProcess> Start(const std::string& program,
                                              const std::string& pipe_name,
                                              const std::filesystem::path& temp_root,
                                              bool private_home = false,
                                              const std::filesystem::path& prepared = {});
  ~OfficeProcess();  // Kill()
  OfficeProcess(const OfficeProcess&) = delete;
  OfficeProcess& operator=(const OfficeProcess&) = delete;

  // While the office boots: true if it still runs. An office that asks to be restarted (as it
  // does on a fresh profile) is started again; one that ended otherwise gives false.
  bool Alive();
  // True once the office has ended (reaped or not).
  bool Ended();
  // Returns once the office serves its pipe; throws EOfficeError if it ends first, if the pipe
  // turns out not to be private, or at the deadline.
  void WaitUntilServing(std::chrono::steady_clock::time_point deadline);
  // Waits up to `limit` for the office to end by itself, then kills it; reaps it and removes
  // its folder and its pipes. Idempotent; a Kill from another thread ends the wait.
  void Finish(std::chrono::milliseconds limit);
  // Finish without waiting.
  void Kill() { Finish(std::chrono::milliseconds(0)); }
  // As Finish, but an office that ends by itself with success within `limit` leaves its folder:
  // its pipes are removed and the folder is given to the caller, who removes it. Otherwise (and
  // after a Kill from another thread) nothing is given and the folder is gone.
  std::optional<std::filesystem::path> FinishKeepingFolder(std::chrono::milliseconds limit);

  pid_t Pid();
  const std::string& PipeName() const { return pipe_name_; }
  const std::filesystem::path& Folder() const { return folder_; }
  // True when it started on a copy of a prepared profile.
  bool FromPrepared() const { return from_prepared_; }

 private:
  OfficeProcess() = default;
  std::optional<std::filesystem::path> End(std::chrono::milliseconds limit, bool keep_folder);
  void Spawn();              // with mutex_ held
  void RemovePipesLocked();  // with mutex_ held, after the process is reaped
  void CleanUpLocked();      // with mutex_ held, after the process is reaped

  std::mutex mutex_;
  std::vector<std::string> argv_;
  std::vector<std::string> env_;
  std::string pipe_name_;
  std::string pipe_path_;
  std::filesystem::path folder_;
  pid_t pid_ = 0;
  bool running_ = false;
  bool finished_ = false;
  int restarts_ = 0;
  bool from_prepared_ = false;
};

}  // namespace zerdan::bridge
