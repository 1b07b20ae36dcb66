#pragma once

// The office's start-up state, made once per user and office installation and copied into each
// press's private folder. An office that starts on it skips what it does only on its first start
// (a graphics self-test that touches about a gigabyte, and a restart to register its extensions),
// so it serves its pipe within a few tenths of a second instead of seconds.
//
// It lives in the user's cache folder, <cache root>/zerdan/office, owner-only: the office's
// profile and its shared extension cache as the office left them after its first start, with its
// version recorded, and a list of all of it, written last, that names the installation it was
// made for. It holds no document and nothing the user typed.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zerdan::bridge {

class OfficeClient;
class OfficeProcess;

// $XDG_CACHE_HOME when it is an absolute path, else ~/.cache; empty when there is no home.
std::filesystem::path DefaultCacheRoot();

// The installation a copy is made for: the office's version and build id, and the identity of
// the files an update of the office replaces.
std::string InstallationStamp(const std::string& office_program, const std::string& office_dir);

// The program's folder in the cache, <cache_root>/zerdan, made owner-only (with the cache root)
// where missing when `make` is set. Empty when it is missing or is not a folder of ours: a
// symbolic link or another user's folder is never used.
std::filesystem::path ProgramCacheFolder(const std::filesystem::path& cache_root, bool make);

// The prepared copy in `cache_folder` (a ProgramCacheFolder), when it is ours (our owner, mode
// 0700), made for `stamp`, and complete: exactly what its list names, all of it folders and
// regular files of ours (no symbolic link), each file of the listed size.
std::optional<std::filesystem::path> FindPreparedProfile(const std::filesystem::path& cache_folder,
                                                         const std::string& stamp);

// Copies the profile and the shared extension cache of a prepared copy into a press's private
// folder. False, with nothing of the copy left there, when anything fails.
bool CopyPreparedProfile(const std::filesystem::path& prepared,
                         const std::filesystem::path& folder);

// Turns `staging` (a private folder in `cache_folder` that an office was prepared in, the office
// gone) into the prepared copy: drops what is not start-up state, writes the list last, and
// renames the folder into place. A complete copy that another program put there first is kept
// and ours removed; an incomplete or outdated one is moved aside and removed. Gives the copy's
// path; throws EOfficeError, with `staging` removed, when it fails.
std::filesystem::path InstallPreparedProfile(const std::filesystem::path& staging,
                                             const std::filesystem::path& cache_folder,
                                             const std::string& stamp);

// One preparation of the copy: an office started on a fresh profile in the cache folder, let
// through its first start, its version recorded, asked to quit; then InstallPreparedProfile.
class ProfilePreparation {
 public:
  struct Settings {
    std::string office_program;
    std::filesystem::path cache_folder;  // a ProgramCacheFolder
    std::string stamp;
    bool private_home = false;
    std::chrono::milliseconds start_limit{45000};  // up to the office's pipe
    std::chrono::milliseconds exit_limit{10000};   // from the request to quit to its end
  };
  explicit ProfilePreparation(Settings settings) : settings_(std::move(settings)) {}
  ~ProfilePreparation() { Cancel(); }
  ProfilePreparation(const ProfilePreparation&) = delete;
  ProfilePreparation& operator=(const ProfilePreparation&) = delete;

  // The whole preparation, on a thread of its own; gives the copy's path. Throws EOfficeError,
  // leaving nothing behind, when it fails or is cancelled.
  std::filesystem::path Run(OfficeClient& client);
  // Ends the preparation at once from any thread: its office is killed (a hung one too) and its
  // folder removed; Run then fails.
  void Cancel();

 private:
  Settings settings_;
  std::mutex mutex_;
  bool cancelled_ = false;
  std::shared_ptr<OfficeProcess> office_;
};

}  // namespace zerdan::bridge
