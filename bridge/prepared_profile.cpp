#include "bridge/prepared_profile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "bridge/office_link.h"
#include "bridge/office_process.h"

namespace zerdan::bridge {

namespace {

constexpr const char* kProgramFolder = "zerdan";
constexpr const char* kPreparedName = "office";
// The list of everything in the copy; its last line is written last.
constexpr const char* kListName = "prepared";
constexpr const char* kListFormat = "zerdan prepared office 1\n";
constexpr off_t kMaxListSize = 1 << 20;

std::string Header(const std::string& stamp) { return kListFormat + stamp + "--\n"; }

// The value of `key=` in a small settings file of the office, empty when it is not there.
std::string SettingOf(const std::filesystem::path& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return {};
}

std::string FileIdentity(const std::filesystem::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "file " + path.string() + " absent\n";
  return "file " + path.string() + " " + std::to_string(st.st_dev) + ":" +
         std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "\n";
}

// A folder of ours that nobody else may enter, reached without following a symbolic link.
bool IsOwnerOnlyFolder(const std::filesystem::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 07777) == 0700;
}

// The whole of a small regular file of ours, read without following a symbolic link.
std::optional<std::string> ReadOwnFile(const std::filesystem::path& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
      st.st_size <= kMaxListSize) {
    std::string data(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < data.size()) {
      ssize_t n = read(fd, data.data() + got, data.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got == data.size()) text = std::move(data);
  }
  close(fd);
  return text;
}

bool SyncPath(const std::filesystem::path& path, int flags) {
  int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

// Lists what is below `folder` (the list itself left out), one line each in name order: "d path"
// for a folder, "f size path" for a file. Nothing when something there is not a folder or regular
// file of ours, or has a name a line cannot hold. `sync` also writes each file to the disk.
bool ListInto(const std::filesystem::path& folder, const std::string& prefix, bool sync,
              std::string& list) {
  std::error_code error;
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error))
    names.push_back(it->path().filename().string());
  if (error) return false;
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    if (prefix.empty() && name == kListName) continue;
    if (name.find('\n') != std::string::npos) return false;
    const auto path = folder / name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || st.st_uid != geteuid()) return false;
    if (S_ISDIR(st.st_mode)) {
      list += "d " + prefix + name + "\n";
      if (!ListInto(path, prefix + name + "/", sync, list)) return false;
      if (sync && !SyncPath(path, O_RDONLY | O_DIRECTORY)) return false;
    } else if (S_ISREG(st.st_mode)) {
      list += "f " + std::to_string(st.st_size) + " " + prefix + name + "\n";
      if (sync && !SyncPath(path, O_RDONLY)) return false;
    } else {
      return false;
    }
  }
  return true;
}

std::optional<std::string> ListOf(const std::filesystem::path& folder, bool sync) {
  std::string list;
  if (!ListInto(folder, "", sync, list)) return std::nullopt;
  return list;
}

// Copies a folder of folders and regular files; nothing else is copied.
bool CopyTree(const std::filesystem::path& from, const std::filesystem::path& to) {
  struct stat st {};
  if (lstat(from.c_str(), &st) != 0) return false;
  if (S_ISREG(st.st_mode)) {
    std::error_code error;
    return std::filesystem::copy_file(from, to, error) && !error;
  }
  if (!S_ISDIR(st.st_mode) || mkdir(to.c_str(), 0700) != 0) return false;
  std::error_code error;
  for (std::filesystem::directory_iterator it(from, error), end; !error && it != end;
       it.increment(error))
    if (!CopyTree(it->path(), to / it->path().filename())) return false;
  return !error;
}

[[noreturn]] void Abandon(const std::filesystem::path& staging, const std::string& why) {
  std::error_code ignored;
  std::filesystem::remove_all(staging, ignored);
  throw EOfficeError(why);
}

}  // namespace

std::filesystem::path DefaultCacheRoot() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') return cache;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::filesystem::path(home) / ".cache";
  if (const passwd* user = getpwuid(geteuid()); user && user->pw_dir && user->pw_dir[0] == '/')
    return std::filesystem::path(user->pw_dir) / ".cache";
  return {};
}

std::string InstallationStamp(const std::string& office_program, const std::string& office_dir) {
  const std::filesystem::path program_dir = office_dir;
  const std::filesystem::path share_dir = program_dir.parent_path() / "share";
  std::string stamp = "version " + SettingOf(program_dir / "bootstraprc", "ProductKey") + "\n" +
                      "build " + SettingOf(program_dir / "versionrc", "buildid") + "\n";
  for (const auto& file : {std::filesystem::path(office_program), program_dir / "versionrc",
                           program_dir / "libmergedlo.so", share_dir / "registry" / "main.xcd",
                           share_dir / "extensions"})
    stamp += FileIdentity(file);
  return stamp;
}

std::filesystem::path ProgramCacheFolder(const std::filesystem::path& cache_root, bool make) {
  if (cache_root.empty() || !cache_root.is_absolute()) return {};
  const auto folder = cache_root / kProgramFolder;
  if (make) {
    // Folders made for the cache are the user's alone.
    std::filesystem::path partial;
    for (const auto& part : folder) {
      partial /= part;
      if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return {};
    }
  }
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  bool ours = fstat(fd, &st) == 0 && st.st_uid == geteuid();
  // Our own folder opened to others (by hand, say) is closed again.
  if (ours && (st.st_mode & 077) != 0) ours = fchmod(fd, 0700) == 0;
  close(fd);
  return ours ? folder : std::filesystem::path();
}

std::optional<std::filesystem::path> FindPreparedProfile(const std::filesystem::path& cache_folder,
                                                         const std::string& stamp) {
  if (cache_folder.empty()) return std::nullopt;
  const auto prepared = cache_folder / kPreparedName;
  if (!IsOwnerOnlyFolder(prepared)) return std::nullopt;
  const auto list = ReadOwnFile(prepared / kListName);
  const std::string header = Header(stamp);
  if (!list || list->rfind(header, 0) != 0) return std::nullopt;
  const auto found = ListOf(prepared, false);
  if (!found || *list != header + *found) return std::nullopt;
  return prepared;
}

bool CopyPreparedProfile(const std::filesystem::path& prepared,
                         const std::filesystem::path& folder) {
  const std::vector<std::string> parts = {"profile", "shared"};
  for (const auto& part : parts) {
    if (CopyTree(prepared / part, folder / part)) continue;
    std::error_code ignored;
    for (const auto& made : parts) std::filesystem::remove_all(folder / made, ignored);
    return false;
  }
  return true;
}

std::filesystem::path InstallPreparedProfile(const std::filesystem::path& staging,
                                             const std::filesystem::path& cache_folder,
                                             const std::string& stamp) {
  // What the office kept for its one run: temporary files, caches, its lock.
  std::error_code ignored;
  for (const char* part : {"tmp", "cache", "config", "home"})
    std::filesystem::remove_all(staging / part, ignored);
  std::filesystem::remove(staging / "profile" / ".lock", ignored);
  if (!IsOwnerOnlyFolder(staging)) Abandon(staging, "the prepared profile's folder is not private");
  const auto list = ListOf(staging, true);
  if (!list) Abandon(staging, "the prepared profile holds what it should not");
  {
    const std::string text = Header(stamp) + *list;
    int fd = open((staging / kListName).c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) Abandon(staging, "the prepared profile's list cannot be written");
    size_t written = 0;
    while (written < text.size()) {
      ssize_t n = write(fd, text.data() + written, text.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    const bool synced = written == text.size() && fsync(fd) == 0;
    close(fd);
    if (!synced || !SyncPath(staging, O_RDONLY | O_DIRECTORY))
      Abandon(staging, "the prepared profile's list cannot be written");
  }
  const auto target = cache_folder / kPreparedName;
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (rename(staging.c_str(), target.c_str()) == 0) {
      SyncPath(cache_folder, O_RDONLY | O_DIRECTORY);
      return target;
    }
    if (errno != EEXIST && errno != ENOTEMPTY && errno != ENOTDIR)
      Abandon(staging,
              "the prepared profile cannot be put in place: " + std::string(std::strerror(errno)));
    // Another program was quicker: its copy is as good as ours.
    if (FindPreparedProfile(cache_folder, stamp)) {
      std::filesystem::remove_all(staging, ignored);
      return target;
    }
    // An outdated or broken copy goes; under a name of ours, so the leftovers sweep removes it
    // should this program end before it is gone.
    const auto aside = cache_folder / PrivateFolderName();
    if (rename(target.c_str(), aside.c_str()) == 0) std::filesystem::remove_all(aside, ignored);
  }
  Abandon(staging, "the prepared profile cannot be put in place");
}

std::filesystem::path ProfilePreparation::Run(OfficeClient& client) {
  std::shared_ptr<OfficeProcess> office;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) throw EOfficeError("the preparation was cancelled");
    office_ = OfficeProcess::Start(settings_.office_program, "", settings_.cache_folder,
                                   settings_.private_home);
    office = office_;
  }
  std::optional<std::filesystem::path> staging;
  try {
    // A fresh profile: the office runs its first start, restarts once, then serves.
    office->WaitUntilServing(std::chrono::steady_clock::now() + settings_.start_limit);
    client.RecordVersionAndQuit(office->PipeName());
    staging = office->FinishKeepingFolder(settings_.exit_limit);
  } catch (...) {
    office->Kill();
    throw;
  }
  if (!staging) throw EOfficeError("the office did not end by itself after its first start");
  // The office writes its settings as it quits; without the version it would take every start
  // on this profile for its first.
  const auto settings = ReadOwnFile(*staging / "profile" / "user" / "registrymodifications.xcu");
  if (!settings || settings->find("ooSetupLastVersion") == std::string::npos)
    Abandon(*staging, "the office did not record its version");
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) Abandon(*staging, "the preparation was cancelled");
  }
  return InstallPreparedProfile(*staging, settings_.cache_folder, settings_.stamp);
}

void ProfilePreparation::Cancel() {
  std::shared_ptr<OfficeProcess> office;
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    office = office_;
  }
  if (office) office->Kill();
}

}  // namespace zerdan::bridge
