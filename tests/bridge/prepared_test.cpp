// The prepared copy of the office's start-up state: where it lives, when it may be used, how it
// is put in place and copied; on stand-in trees, without an office.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "bridge/office_link.h"
#include "bridge/office_process.h"
#include "bridge/prepared_profile.h"
#include "tests/bridge/support.h"

namespace zerdan::bridge {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Tests the prepared copy of the office's start-up state, working only on folders made under a
// TempDir. ProgramCacheFolder finds or makes an owner-only "zerdan" folder, and DefaultCacheRoot
// picks its root from the environment. InstallationStamp names an installation.
// InstallPreparedProfile moves a staging folder, made in the cache folder under
// PrivateFolderName(), to cache_folder/office and writes a "prepared" list. FindPreparedProfile
// returns that copy only for the same stamp and while it is undamaged, and CopyPreparedProfile
// gives a press its own profile and shared folders. Each test follows the same order: make a
// staging folder, install it, then find or copy it.
constexpr uid_t kOtherUser = 65534;  // nobody
// The stamp every default install uses; FindPreparedProfile only returns a copy installed under
// the same string, so a stamp differing only in its build line (78) finds nothing.
const std::string kStamp = "version Office 9.9\nbuild 77\n";

// Parent folders are made first so deep paths like profile/user/extensions/buildid can be written
// directly; an existing file is truncated.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Uses lstat so a symbolic link reports its own mode rather than its target's; masking with 07777
// keeps permission and special bits so results compare directly with 0700 or 0600. On failure the
// test is marked failed and the zeroed st_mode gives 0.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A folder as the office leaves it after its first start, in the cache folder, under the name a
// preparing program gives it.
fs::path Staging(const fs::path& cache_folder, const std::string& mark = "") {
  // mkdir with 0700 must create the folder anew, so each call relies on PrivateFolderName() giving
  // a fresh name. The lock file, tmp, cache and config are written so tests can check the
  // installed copy leaves them out.
  const fs::path folder = cache_folder / PrivateFolderName();
  EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
  Write(folder / "profile/user/registrymodifications.xcu", "<items>ooSetupLastVersion</items>");
  Write(folder / "profile/user/extensions/buildid", "77");
  Write(folder / "profile/.lock", "lock");
  fs::create_directories(folder / "shared/uno_packages");
  Write(folder / "tmp/lu1.tmp", "temporary");
  fs::create_directories(folder / "cache");
  fs::create_directories(folder / "config");
  // The mark is written only when asked, so default stagings are identical and Tree of two
  // installs compares equal.
  if (!mark.empty()) Write(folder / "profile/user/mark", mark);
  return folder;
}

// Every path below `folder` with its size (-1 for a folder).
std::map<std::string, long> Tree(const fs::path& folder) {
  // Keys are paths relative to `folder`, so trees under different roots compare equal; -1 for
  // folders keeps an emptied file (size 0) distinct from a folder.
  std::map<std::string, long> tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    tree[fs::relative(entry.path(), folder).string()] =
        entry.is_directory() ? -1 : static_cast<long>(entry.file_size());
  return tree;
}

// Only the first level, as a sorted set, so a leftover staging folder or extra entry shows up as a
// mismatch.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

class PreparedProfile : public ::testing::Test {
 protected:
  // Stages a default folder in the cache folder and installs it under kStamp, returning the path
  // the install reports.
  fs::path Install() {
    return InstallPreparedProfile(Staging(cache_folder_), cache_folder_, kStamp);
  }
  TempDir root_;
  // Declared after root_ so root_ is built first; true asks ProgramCacheFolder to create the
  // folder, giving each test a fresh, existing cache folder.
  fs::path cache_folder_ = ProgramCacheFolder(root_.Path() / "cache", true);
};

// ---- The program's folder in the cache ---------------------------------------------------------

TEST_F(PreparedProfile, CacheFolderIsMadeOwnerOnly) {
  // The program's folder is "zerdan" under the given root, and both the root and that folder end
  // up 0700.
  EXPECT_EQ(cache_folder_, root_.Path() / "cache" / "zerdan");
  EXPECT_EQ(ModeOf(root_.Path() / "cache"), 0700u);
  EXPECT_EQ(ModeOf(cache_folder_), 0700u);
  // Found again, and not made where it is missing unless asked.
  EXPECT_EQ(ProgramCacheFolder(root_.Path() / "cache", false), cache_folder_);
  // With false a missing folder yields an empty path, and nothing is created there.
  EXPECT_EQ(ProgramCacheFolder(root_.Path() / "elsewhere", false), fs::path());
  EXPECT_FALSE(fs::exists(root_.Path() / "elsewhere"));
}

TEST_F(PreparedProfile, CacheFolderOpenedToOthersIsClosedAgain) {
  // The folder is opened to others; a later lookup returns it and sets it back to 0700 rather than
  // refusing it.
  ASSERT_EQ(chmod(cache_folder_.c_str(), 0755), 0);
  EXPECT_EQ(ProgramCacheFolder(root_.Path() / "cache", false), cache_folder_);
  EXPECT_EQ(ModeOf(cache_folder_), 0700u);
}

TEST_F(PreparedProfile, CacheFolderThatIsASymbolicLinkIsNotUsed) {
  // A symbolic link stands where "zerdan" would be; the lookup returns an empty path whether or
  // not creation is asked for.
  fs::create_directory(root_.Path() / "target", root_.Path());
  fs::create_directory(root_.Path() / "linked");
  fs::create_directory_symlink(root_.Path() / "target", root_.Path() / "linked" / "zerdan");
  EXPECT_EQ(ProgramCacheFolder(root_.Path() / "linked", false), fs::path());
  EXPECT_EQ(ProgramCacheFolder(root_.Path() / "linked", true), fs::path());
}

TEST_F(PreparedProfile, CacheFolderOfAnotherUserIsNotUsed) {
  // Giving the folder to user 65534 needs root, so without it the test is skipped.
  if (geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root";
  ASSERT_EQ(chown(cache_folder_.c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_EQ(ProgramCacheFolder(root_.Path() / "cache", true), fs::path());
}

TEST_F(PreparedProfile, RelativeCacheRootIsNotUsed) {
  // A relative root and an empty one are both refused, even when creation is asked for.
  EXPECT_EQ(ProgramCacheFolder("relative/cache", true), fs::path());
  EXPECT_EQ(ProgramCacheFolder("", true), fs::path());
}

struct CacheRootRow {
  const char* name;
  const char* xdg_cache_home;  // null: unset
  const char* expected;        // with HOME=/home/someone
};

// With HOME fixed, XDG_CACHE_HOME is used only when it is set, absolute and non-empty; every other
// row falls back to HOME/.cache.
const CacheRootRow kCacheRoots[] = {
    {"xdg_cache_home", "/var/cache/someone", "/var/cache/someone"},
    {"unset_means_home_cache", nullptr, "/home/someone/.cache"},
    {"relative_is_ignored", "cache", "/home/someone/.cache"},
    {"empty_is_ignored", "", "/home/someone/.cache"},
};

// Lets googletest print a row by its name in failure messages.
void PrintTo(const CacheRootRow& row, std::ostream* out) { *out << row.name; }

class DefaultCacheRootTable : public ::testing::TestWithParam<CacheRootRow> {};

TEST_P(DefaultCacheRootTable, FollowsTheEnvironment) {
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  // The pointer tells an unset variable from an empty one, while `saved` copies the text because a
  // later setenv may make the pointer invalid.
  const char* old = std::getenv("XDG_CACHE_HOME");
  const std::string saved = old ? old : "";
  setenv("HOME", "/home/someone", 1);
  if (GetParam().xdg_cache_home)
    setenv("XDG_CACHE_HOME", GetParam().xdg_cache_home, 1);
  else
    unsetenv("XDG_CACHE_HOME");
  // EXPECT_EQ does not leave the test, so the restoring below runs even when the root does not
  // match.
  EXPECT_EQ(DefaultCacheRoot(), fs::path(GetParam().expected));
  setenv("HOME", home.c_str(), 1);
  if (old)
    setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CACHE_HOME");
}

// Names each instance after its row, for example
// Rows/DefaultCacheRootTable.FollowsTheEnvironment/empty_is_ignored.
INSTANTIATE_TEST_SUITE_P(Rows, DefaultCacheRootTable, ::testing::ValuesIn(kCacheRoots),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- What the copy is made for ----------------------------------------------------------------

TEST_F(PreparedProfile, StampNamesTheInstallationAndChangesWithIt) {
  // A minimal installation tree: the two rc files InstallationStamp reads, the program file and
  // one registry file under share.
  const fs::path program_dir = root_.Path() / "office/program";
  Write(program_dir / "bootstraprc", "[Bootstrap]\nProductKey=Office 9.9\n");
  Write(program_dir / "versionrc", "[Version]\nbuildid=77(Build:1)\n");
  Write(program_dir / "soffice.bin", "program");
  Write(root_.Path() / "office/share/registry/main.xcd", "<registry/>");
  const std::string program = (program_dir / "soffice.bin").string();
  const std::string stamp = InstallationStamp(program, program_dir.string());
  // rfind at position 0 checks the stamp starts with the version line from ProductKey and the
  // build line from buildid, "(Build:1)" kept whole.
  EXPECT_EQ(stamp.rfind("version Office 9.9\nbuild 77(Build:1)\n", 0), 0u) << stamp;
  // The stamp also records that libmergedlo.so is absent from this tree.
  EXPECT_NE(stamp.find("libmergedlo.so absent"), std::string::npos) << stamp;
  // The same unchanged tree gives the same stamp.
  EXPECT_EQ(InstallationStamp(program, program_dir.string()), stamp);
  // An update rewrites the files, even where it keeps the version and build id.
  Write(root_.Path() / "office/share/registry/main.xcd.new", "<registry changed/>");
  // The registry file is replaced through a rename with different content; the stamp must change
  // even though its version and build lines stay the same.
  fs::rename(root_.Path() / "office/share/registry/main.xcd.new",
             root_.Path() / "office/share/registry/main.xcd");
  EXPECT_NE(InstallationStamp(program, program_dir.string()), stamp);
}

// ---- Putting it in place ----------------------------------------------------------------------

TEST_F(PreparedProfile, InstalledCopyHoldsOnlyTheStartUpStateAndIsFound) {
  // Install returns cache_folder/office, and the staging folder is gone so "office" is the only
  // entry. Only prepared, profile and shared remain inside: the lock, tmp, cache and config are
  // dropped.
  const fs::path prepared = Install();
  EXPECT_EQ(prepared, cache_folder_ / "office");
  EXPECT_EQ(Names(cache_folder_), std::set<std::string>{"office"});
  EXPECT_EQ(Names(prepared), (std::set<std::string>{"prepared", "profile", "shared"}));
  EXPECT_FALSE(fs::exists(prepared / "profile/.lock"));
  EXPECT_EQ(ModeOf(prepared), 0700u);
  EXPECT_EQ(ModeOf(prepared / "prepared"), 0600u);
  // The same stamp finds the copy just installed.
  EXPECT_EQ(FindPreparedProfile(cache_folder_, kStamp), prepared);
}

TEST_F(PreparedProfile, CopyForAnotherInstallationIsNotUsedAndIsReplaced) {
  Install();
  // Differs from kStamp only in the build line.
  const std::string updated = "version Office 9.9\nbuild 78\n";
  EXPECT_EQ(FindPreparedProfile(cache_folder_, updated), std::nullopt);
  // Installing under the new stamp replaces the old copy: only the new stamp finds it, and the
  // cache folder still holds just "office".
  InstallPreparedProfile(Staging(cache_folder_), cache_folder_, updated);
  EXPECT_TRUE(FindPreparedProfile(cache_folder_, updated).has_value());
  EXPECT_EQ(FindPreparedProfile(cache_folder_, kStamp), std::nullopt);
  EXPECT_EQ(Names(cache_folder_), std::set<std::string>{"office"});
}

TEST_F(PreparedProfile, CompleteCopyOfAnotherProgramIsKept) {
  // A valid copy under the same stamp is kept: the second install returns the existing path,
  // deletes its own staging folder, and the mark still reads "first".
  InstallPreparedProfile(Staging(cache_folder_, "first"), cache_folder_, kStamp);
  const fs::path second = Staging(cache_folder_, "second");
  EXPECT_EQ(InstallPreparedProfile(second, cache_folder_, kStamp), cache_folder_ / "office");
  EXPECT_FALSE(fs::exists(second));
  std::ifstream mark(cache_folder_ / "office/profile/user/mark");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mark), {}), "first");
  EXPECT_EQ(Names(cache_folder_), std::set<std::string>{"office"});
}

TEST_F(PreparedProfile, ProgramsInstallingAtOnceAllGetTheOneCopy) {
  std::vector<fs::path> stagings;
  // All eight stagings exist before any thread starts, each with its own name and mark, so the
  // installs race only on cache_folder/office.
  for (int i = 0; i < 8; ++i) stagings.push_back(Staging(cache_folder_, std::to_string(i)));
  std::vector<std::thread> programs;
  // Sized before the threads start so each thread writes only its own slot and no lock is needed.
  std::vector<fs::path> got(stagings.size());
  for (size_t i = 0; i < stagings.size(); ++i)
    programs.emplace_back([&, i] {
      // The catch keeps an exception from leaving the thread; a thread that throws leaves its slot
      // empty, which fails the check below, so every installer must get the path.
      try {
        got[i] = InstallPreparedProfile(stagings[i], cache_folder_, kStamp);
      } catch (const EOfficeError&) {
      }
    });
  for (auto& program : programs) program.join();
  for (const auto& path : got) EXPECT_EQ(path, cache_folder_ / "office");
  EXPECT_TRUE(FindPreparedProfile(cache_folder_, kStamp).has_value());
  EXPECT_EQ(Names(cache_folder_), std::set<std::string>{"office"});
}

TEST_F(PreparedProfile, StagingWithASymbolicLinkIsRefusedAndRemoved) {
  const fs::path staging = Staging(cache_folder_);
  // One symbolic link anywhere in the staging folder makes the install throw, remove the staging
  // folder and leave no copy.
  fs::create_symlink("/etc/hostname", staging / "profile/user/linked");
  EXPECT_THROW(InstallPreparedProfile(staging, cache_folder_, kStamp), EOfficeError);
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_TRUE(Names(cache_folder_).empty());
}

// ---- A copy that may not be used ---------------------------------------------------------------

struct Damage {
  const char* name;
  // Damages the installed copy at `prepared`; `outside` is a folder outside the cache that keeps
  // moved originals, so links made by the damage point at real content.
  std::function<void(const fs::path& prepared, const fs::path& outside)> apply;
  bool needs_root = false;
};

// A file every staging folder writes, so rows can remove, empty or relink it.
const fs::path kSettings = "profile/user/registrymodifications.xcu";

// The socket file stays on disk after the descriptor is closed, which is all the damage needs; the
// zeroed address keeps sun_path terminated when the path is cut short.
void Socket(const fs::path& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

// Each row breaks the copy in one way that FindPreparedProfile must notice; rows with needs_root
// change ownership and run only as root.
const Damage kDamages[] = {
    {"list_missing", [](const fs::path& p, const fs::path&) { fs::remove(p / "prepared"); }},
    {"list_cut_short",
     [](const fs::path& p, const fs::path&) {
       // Five bytes are cut off the list, which assumes it is longer than five bytes.
       fs::resize_file(p / "prepared", fs::file_size(p / "prepared") - 5);
     }},
    {"list_a_symbolic_link",
     [](const fs::path& p, const fs::path& outside) {
       // The list is moved out and linked back, so its content is unchanged but it is reached
       // through a link.
       fs::rename(p / "prepared", outside / "prepared");
       fs::create_symlink(outside / "prepared", p / "prepared");
     }},
    {"file_missing", [](const fs::path& p, const fs::path&) { fs::remove(p / kSettings); }},
    {"file_emptied", [](const fs::path& p, const fs::path&) { fs::resize_file(p / kSettings, 0); }},
    {"file_added",
     [](const fs::path& p, const fs::path&) { Write(p / "profile/user/typed.txt", "1+1"); }},
    {"folder_added",
     [](const fs::path& p, const fs::path&) { fs::create_directory(p / "profile/user/new"); }},
    {"file_a_symbolic_link",
     [](const fs::path& p, const fs::path&) {
       fs::remove(p / kSettings);
       fs::create_symlink("/etc/hostname", p / kSettings);
     }},
    {"folder_a_symbolic_link",
     [](const fs::path& p, const fs::path& outside) {
       fs::rename(p / "shared", outside / "shared");
       fs::create_directory_symlink(outside / "shared", p / "shared");
     }},
    {"socket_inside", [](const fs::path& p, const fs::path&) { Socket(p / "profile/sock"); }},
    {"copy_open_to_others",
     [](const fs::path& p, const fs::path&) { fs::permissions(p, fs::perms(0755)); }},
    {"copy_a_symbolic_link",
     [](const fs::path& p, const fs::path& outside) {
       // The whole copy is moved out and a link is left at its path.
       fs::rename(p, outside / "office");
       fs::create_directory_symlink(outside / "office", p);
     }},
    {"file_of_another_user",
     [](const fs::path& p, const fs::path&) {
       // A failed ASSERT here returns only from the lambda; the failure is still recorded for the
       // test.
       ASSERT_EQ(chown((p / kSettings).c_str(), kOtherUser, kOtherUser), 0);
     },
     true},
    {"copy_of_another_user",
     [](const fs::path& p, const fs::path&) {
       ASSERT_EQ(chown(p.c_str(), kOtherUser, kOtherUser), 0);
     },
     true},
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

// Each row gets the fixture's fresh cache folder as well as its Damage parameter.
class DamagedCopy : public PreparedProfile, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedCopy, IsNotUsedAndIsReplacedByTheNextPreparation) {
  // Rows that give files away are skipped when the test does not run as root.
  if (GetParam().needs_root && geteuid() != 0) GTEST_SKIP() << "another user's file needs root";
  const fs::path prepared = Install();
  // The tree is recorded before damage so the reinstalled copy can be compared with it.
  const auto before = Tree(prepared);
  // Lives until the test ends, so content moved outside is still there while the copy is checked.
  TempDir outside;
  GetParam().apply(prepared, outside.Path());
  EXPECT_EQ(FindPreparedProfile(cache_folder_, kStamp), std::nullopt);
  // A press then prepares the copy again: the damaged one goes.
  EXPECT_EQ(InstallPreparedProfile(Staging(cache_folder_), cache_folder_, kStamp), prepared);
  EXPECT_EQ(FindPreparedProfile(cache_folder_, kStamp), prepared);
  EXPECT_EQ(Tree(prepared), before);
  EXPECT_EQ(Names(cache_folder_), std::set<std::string>{"office"});
}

INSTANTIATE_TEST_SUITE_P(Rows, DamagedCopy, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Copying it for a press -------------------------------------------------------------------

TEST_F(PreparedProfile, PressFolderGetsTheProfileAndTheSharedCache) {
  const fs::path prepared = Install();
  TempDir press;
  // The press folder gets profile and shared with the same paths and sizes, but not the prepared
  // list.
  ASSERT_TRUE(CopyPreparedProfile(prepared, press.Path()));
  EXPECT_EQ(Names(press.Path()), (std::set<std::string>{"profile", "shared"}));
  EXPECT_EQ(Tree(press.Path() / "profile"), Tree(prepared / "profile"));
  EXPECT_EQ(Tree(press.Path() / "shared"), Tree(prepared / "shared"));
  // The copy is the press's own: changing it leaves the prepared one as it was.
  Write(press.Path() / kSettings, "changed by the office");
  // The prepared copy still passes its checks after the press's settings file is rewritten, so the
  // press's files are separate from the prepared ones.
  EXPECT_EQ(FindPreparedProfile(cache_folder_, kStamp), prepared);
}

TEST_F(PreparedProfile, CopyThatFailsLeavesNothingInThePressFolder) {
  const fs::path prepared = Install();
  // A symbolic link in the prepared shared folder makes the copy return false, and the press
  // folder is left empty.
  fs::create_symlink("/etc/hostname", prepared / "shared/linked");
  TempDir press;
  EXPECT_FALSE(CopyPreparedProfile(prepared, press.Path()));
  EXPECT_TRUE(press.Entries().empty());
}

}  // namespace
}  // namespace zerdan::bridge
