// The private office's process and pipe, with stand-ins for the office.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "bridge/office_link.h"
#include "bridge/office_process.h"
#include "bridge/prepared_profile.h"
#include "tests/bridge/support.h"

namespace zerdan::bridge {
namespace {

using namespace std::chrono_literals;
using testing::ProcessesMentioning;
using testing::TempDir;
using testing::UniquePipeName;
using testing::WriteScript;

// A socket at `path`: listening or not, with the given mode.
class Socket {
 public:
  // Tests how the private office's pipe is judged and how OfficeProcess runs and ends it, using
  // small shell scripts written by WriteScript as the office program. ProbeOfficePipe classifies a
  // socket path as Absent, Ours, Stale or Refused. OfficeProcess::Start gives each office a
  // private folder under the profiles folder, and the scripts record their umask, environment and
  // arguments in files beside themselves for later checks. Kill, Finish and FinishKeepingFolder
  // end the office. Each test then checks that no process, unreaped child or private folder is
  // left behind. RemoveLeftovers and starting on a prepared copy are tested with folders built by
  // hand.
  Socket(const std::string& path, bool listening, mode_t mode) : path_(path) {
    // SOCK_CLOEXEC keeps this descriptor from passing into programs started by exec.
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address keeps sun_path terminated when the path is cut to fit.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Only a listening socket accepts connections; a bound socket that does not listen is what the
    // probe reports as Stale.
    if (listening) {
      EXPECT_EQ(listen(fd_, 4), 0);
    }
    // The socket file's mode decides who may connect; the probe refuses a socket open to others.
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
  }
  // Closing and unlinking keeps socket files from staying in /tmp between tests.
  ~Socket() {
    close(fd_);
    unlink(path_.c_str());
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

TEST(OfficePipe, PathIsPerUser) {
  // The path is /tmp/OSL_PIPE_<effective uid>_<name>; for example uid 1000 and "calc" give
  // /tmp/OSL_PIPE_1000_calc.
  EXPECT_EQ(OfficePipePath("calc"), "/tmp/OSL_PIPE_" + std::to_string(geteuid()) + "_calc");
}

TEST(OfficePipe, AbsentWhenNothingIsThere) {
  EXPECT_EQ(ProbeOfficePipe(OfficePipePath(UniquePipeName())).state, PipeState::Absent);
}

TEST(OfficePipe, OursWhenOnlyWeCanReachIt) {
  Socket pipe(OfficePipePath(UniquePipeName()), true, 0700);
  PipeProbe probe = ProbeOfficePipe(pipe.Path());
  EXPECT_EQ(probe.state, PipeState::Ours);
  // The socket listens inside this test, so the probe reports this process as the peer.
  EXPECT_EQ(probe.peer, getpid());
}

TEST(OfficePipe, StaleWhenNobodyListens) {
  Socket pipe(OfficePipePath(UniquePipeName()), false, 0700);
  EXPECT_EQ(ProbeOfficePipe(pipe.Path()).state, PipeState::Stale);
}

TEST(OfficePipe, RefusedWhenOthersMayConnect) {
  Socket pipe(OfficePipePath(UniquePipeName()), true, 0777);
  // Mode 0777 lets anyone connect, so even a listening socket is refused.
  EXPECT_EQ(ProbeOfficePipe(pipe.Path()).state, PipeState::Refused);
}

TEST(OfficePipe, RefusedWhenAnotherUserOwnsIt) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a socket away needs root";
  Socket pipe(OfficePipePath(UniquePipeName()), true, 0700);
  ASSERT_EQ(chown(pipe.Path().c_str(), 65534, 65534), 0);
  EXPECT_EQ(ProbeOfficePipe(pipe.Path()).state, PipeState::Refused);
}

TEST(OfficePipe, RefusedWhenNotASocket) {
  std::string path = OfficePipePath(UniquePipeName());
  // A regular file at the pipe path is Refused, not Absent or Stale.
  std::ofstream(path) << "";
  chmod(path.c_str(), 0600);
  EXPECT_EQ(ProbeOfficePipe(path).state, PipeState::Refused);
  unlink(path.c_str());
}

// The stand-in records its umask, arguments and private folders, then does what `then` says.
std::filesystem::path StandIn(const TempDir& dir, const std::string& then) {
  // Each recording file is named after the script's own path ($0), so a test reads them next to
  // `program`; arguments are written one per line.
  return WriteScript(dir.Path(), "office",
                     "umask > \"$0.umask\"\n"
                     "echo \"$TMPDIR $XDG_CACHE_HOME $XDG_CONFIG_HOME\" > \"$0.env\"\n"
                     "for a in \"$@\"; do echo \"$a\"; done > \"$0.args\"\n" +
                         then);
}

// Reads a whole file; a missing file gives an empty string.
std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OfficeProcess, StartsPrivatelyAndTheKillLeavesNothing) {
  TempDir scripts, profiles;
  auto program = StandIn(scripts, "while :; do sleep 1; done");
  // An empty pipe name makes Start choose one, which the checks below show is the private folder's
  // name.
  auto office = OfficeProcess::Start(program.string(), "", profiles.Path());
  const std::string name = office->PipeName();
  const std::filesystem::path folder = office->Folder();
  EXPECT_EQ(folder.parent_path(), profiles.Path());
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  // The pipe is named after the private folder, and tells whose program made it.
  EXPECT_EQ(name, folder.filename().string());
  // The name starts with "zerdan-", the OwnerTag and a dash, followed by exactly 32 more
  // characters.
  EXPECT_EQ(name.rfind("zerdan-" + OwnerTag() + "-", 0), 0u) << name;
  EXPECT_EQ(name.size(), std::string("zerdan-" + OwnerTag() + "-").size() + 32);
  EXPECT_TRUE(office->Alive());
  // It runs in a group of its own, so a kill reaches whatever it started.
  EXPECT_EQ(getpgid(office->Pid()), office->Pid());
  // The script never serves, so waiting throws once the 300 ms deadline passes, while the office
  // is still running.
  EXPECT_THROW(office->WaitUntilServing(std::chrono::steady_clock::now() + 300ms), EOfficeError);
  EXPECT_FALSE(ProcessesMentioning(name).empty());

  // Kill must leave no process mentioning the name, no unreaped child and no private folder.
  office->Kill();
  EXPECT_TRUE(ProcessesMentioning(name).empty());
  EXPECT_FALSE(testing::HasUnreapedChild());
  EXPECT_TRUE(profiles.Entries().empty());

  std::string args = Read(program.string() + ".args");
  EXPECT_NE(args.find("--headless\n"), std::string::npos);
  EXPECT_NE(args.find("--accept=pipe,name=" + name + ";urp;\n"), std::string::npos);
  EXPECT_NE(args.find("-env:UserInstallation=file://" + folder.string() + "/profile\n"),
            std::string::npos);
  EXPECT_NE(args.find("-env:UNO_SHARED_PACKAGES_CACHE=file://" + folder.string() + "/shared\n"),
            std::string::npos);
  // Its temporary files and caches go to the private folder; its umask stays the user's.
  EXPECT_EQ(Read(program.string() + ".env"), folder.string() + "/tmp " + folder.string() +
                                                 "/cache " + folder.string() + "/config\n");
  // A umask can only be read by setting one, so 022 is set and the old mask put back at once; the
  // shell prints it as four octal digits, for example 0022.
  mode_t mask = umask(022);
  umask(mask);
  // Eight bytes hold four digits, the newline and the terminator.
  char expected[8];
  std::snprintf(expected, sizeof expected, "%04o\n", static_cast<unsigned>(mask));
  EXPECT_EQ(Read(program.string() + ".umask"), expected);
}

TEST(OfficeProcess, AnOfficeThatEndsAtStartIsNoticed) {
  TempDir scripts, profiles;
  auto office =
      OfficeProcess::Start(StandIn(scripts, "exit 3").string(), UniquePipeName(), profiles.Path());
  // The script exits with 3 at start, and waiting throws instead of running to the 20 s deadline.
  EXPECT_THROW(office->WaitUntilServing(std::chrono::steady_clock::now() + 20s), EOfficeError);
  office->Kill();
  EXPECT_FALSE(testing::HasUnreapedChild());
  EXPECT_TRUE(profiles.Entries().empty());
}

TEST(OfficeProcess, ARestartRequestStartsItAgain) {
  TempDir scripts, profiles;
  // Asks for a restart the first time, as the office does on a fresh profile, then runs.
  auto program = StandIn(scripts,
                         "if [ -e \"$0.once\" ]; then while :; do sleep 1; done; fi\n"
                         ": > \"$0.once\"; exit 81");
  auto office = OfficeProcess::Start(program.string(), UniquePipeName(), profiles.Path());
  pid_t first = office->Pid();
  auto deadline = std::chrono::steady_clock::now() + 10s;
  // Polls until the pid changes; Alive must stay true throughout, so the restart is not taken for
  // the office's end.
  while (office->Pid() == first && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(office->Alive());
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_NE(office->Pid(), first);
  EXPECT_TRUE(office->Alive());
  office->Kill();
  EXPECT_FALSE(testing::HasUnreapedChild());
}

TEST(OfficeProcess, LeftoversOfAProgramThatIsGoneAreRemovedAndOthersKept) {
  TempDir root;
  const std::string hex(32, 'a');
  // pid 1 started long before this test; a start time of 1 is no process's now.
  const std::string gone = "zerdan-1.1-" + hex;
  // Matches this program's OwnerTag, so RemoveLeftovers must keep it.
  const std::string ours = "zerdan-" + OwnerTag() + "-" + hex;
  // "zerdan-1.1-short" lacks the 32 characters and "other" lacks the prefix; both must be kept.
  for (const auto& name : {gone, ours, std::string("zerdan-1.1-short"), std::string("other")})
    std::filesystem::create_directories(root.Path() / name / "profile");
  // The first two socket paths belong to the gone folder; they are made non-listening so
  // RemoveLeftovers has files to remove.
  Socket pipe(PipesOfPrivateFolder(root.Path() / gone)[0], false, 0755);
  Socket instance(PipesOfPrivateFolder(root.Path() / gone)[1], false, 0755);
  // Removes the gone program's folder and its sockets, keeping every other entry.
  RemoveLeftovers(root.Path());
  EXPECT_FALSE(std::filesystem::exists(root.Path() / gone));
  EXPECT_FALSE(std::filesystem::exists(pipe.Path()));
  EXPECT_FALSE(std::filesystem::exists(instance.Path()));
  EXPECT_TRUE(std::filesystem::exists(root.Path() / ours));
  EXPECT_TRUE(std::filesystem::exists(root.Path() / "zerdan-1.1-short"));
  EXPECT_TRUE(std::filesystem::exists(root.Path() / "other"));
}

// A prepared copy made the way the key makes it, from a stand-in first start.
std::filesystem::path PreparedCopy(const TempDir& root) {
  // Builds only what the checks need: a settings file and an empty shared package folder, staged
  // in the cache folder under PrivateFolderName().
  const auto cache_folder = ProgramCacheFolder(root.Path() / "cache", true);
  const auto staging = cache_folder / PrivateFolderName();
  std::filesystem::create_directories(staging / "profile/user");
  std::filesystem::create_directories(staging / "shared/uno_packages");
  std::ofstream(staging / "profile/user/registrymodifications.xcu") << "<items/>";
  // create_directories follows the umask, so the staging root is set to owner-only explicitly.
  std::filesystem::permissions(staging, std::filesystem::perms::owner_all);
  // The stamp "stamp\n" is the one later lookups must pass.
  return InstallPreparedProfile(staging, cache_folder, "stamp\n");
}

TEST(OfficeProcess, StartsOnACopyOfThePreparedProfile) {
  TempDir scripts, profiles, caches;
  const auto prepared = PreparedCopy(caches);
  auto program = StandIn(scripts, "while :; do sleep 1; done");
  // With the prepared path given, the private folder starts with copies of its profile and shared
  // folders.
  auto office = OfficeProcess::Start(program.string(), "", profiles.Path(), false, prepared);
  EXPECT_TRUE(office->FromPrepared());
  ASSERT_TRUE(std::filesystem::exists(office->Folder() / "profile/user/registrymodifications.xcu"));
  EXPECT_TRUE(std::filesystem::is_directory(office->Folder() / "shared/uno_packages"));
  office->Kill();
  EXPECT_TRUE(profiles.Entries().empty());
  // The prepared copy is as it was.
  EXPECT_EQ(FindPreparedProfile(prepared.parent_path(), "stamp\n"), prepared);
}

TEST(OfficeProcess, AFailedCopyStartsOnAFreshProfile) {
  TempDir scripts, profiles, caches;
  const auto prepared = PreparedCopy(caches);
  // A symbolic link in the prepared profile makes the copy fail; Start still runs the office, but
  // without profile or shared folders and with FromPrepared false.
  std::filesystem::create_symlink("/etc/hostname", prepared / "profile/user/linked");
  auto office = OfficeProcess::Start(StandIn(scripts, "while :; do sleep 1; done").string(), "",
                                     profiles.Path(), false, prepared);
  EXPECT_FALSE(office->FromPrepared());
  EXPECT_FALSE(std::filesystem::exists(office->Folder() / "profile"));
  EXPECT_FALSE(std::filesystem::exists(office->Folder() / "shared"));
  EXPECT_TRUE(office->Alive());
  office->Kill();
  EXPECT_TRUE(profiles.Entries().empty());
}

struct KeepRow {
  const char* name;
  const char* then;  // what the stand-in does after it started
  bool kept;         // its folder is given to the caller
};

// Only a script that exits 0 within the 500 ms limit keeps its folder; a failure or a script still
// running loses it.
const KeepRow kKeeps[] = {
    {"ends_by_itself_with_success", "exit 0", true},
    {"ends_by_itself_with_a_failure", "exit 3", false},
    {"does_not_end_within_the_limit", "while :; do sleep 1; done", false},
};

void PrintTo(const KeepRow& row, std::ostream* out) { *out << row.name; }

class FinishKeepingFolder : public ::testing::TestWithParam<KeepRow> {};

TEST_P(FinishKeepingFolder, GivesTheFolderOnlyOfAnOfficeThatEndedWell) {
  TempDir scripts, profiles;
  auto office =
      OfficeProcess::Start(StandIn(scripts, GetParam().then).string(), "", profiles.Path());
  const auto folder = office->Folder();
  // Waits up to 500 ms and returns the folder only when the office ended with success; otherwise
  // the office is ended and its folder removed.
  auto kept = office->FinishKeepingFolder(std::chrono::milliseconds(500));
  EXPECT_FALSE(testing::HasUnreapedChild());
  EXPECT_EQ(kept.has_value(), GetParam().kept);
  EXPECT_EQ(std::filesystem::exists(folder), GetParam().kept);
  if (kept) {
    EXPECT_EQ(*kept, folder);
  }
  // Given away, the folder is the caller's: the office's end no longer removes it.
  office->Kill();
  EXPECT_EQ(std::filesystem::exists(folder), GetParam().kept);
  for (const auto& pipe : PipesOfPrivateFolder(folder)) EXPECT_FALSE(std::filesystem::exists(pipe));
}

INSTANTIATE_TEST_SUITE_P(Rows, FinishKeepingFolder, ::testing::ValuesIn(kKeeps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OfficeProcess, FinishWaitsForTheOfficeToEndByItself) {
  TempDir scripts, profiles;
  // The script writes its .done marker only after 0.2 s, so the marker shows Finish let it run to
  // its own end within the 20 s limit.
  auto program = StandIn(scripts, "sleep 0.2; : > \"$0.done\"");
  auto office = OfficeProcess::Start(program.string(), UniquePipeName(), profiles.Path());
  office->Finish(20s);
  EXPECT_TRUE(std::filesystem::exists(program.string() + ".done"));
  EXPECT_FALSE(testing::HasUnreapedChild());
  EXPECT_TRUE(profiles.Entries().empty());
}

}  // namespace
}  // namespace zerdan::bridge
