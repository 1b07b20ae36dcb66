// The spreadsheet key against a real headless office that the tests start, and its faults.

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "bridge/answer.h"
#include "bridge/formula_text.h"
#include "bridge/office_key.h"
#include "bridge/office_process.h"
#include "bridge/prepared_profile.h"
#include "engine/errors.h"
#include "tests/bridge/support.h"

namespace zerdan::bridge {
namespace {

using namespace std::chrono_literals;
using testing::HasUnreapedChild;
using testing::ModalDriver;
using testing::ProcessesMentioning;
using testing::TempDir;
using testing::UniquePipeName;

OfficeKeySettings TestSettings(const TempDir& profiles, const std::string& pipe) {
  OfficeKeySettings settings;
  settings.office_dir = ZERDAN_OFFICE_PROGRAM_DIR;
  settings.office_program = settings.office_dir + "/soffice.bin";
  settings.module_paths = {ZERDAN_UNO_MODULE_PATH};
  settings.pipe_name = pipe;
  settings.temp_root = profiles.Path();
  settings.cache_root = ZERDAN_TEST_CACHE_ROOT;
  settings.start_limit = 90s;
  settings.link_limit = 30s;
  settings.quit_limit = 30s;
  settings.exit_limit = 30s;
  return settings;
}

std::set<std::string> TmpEntries(const std::string& prefix) {
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator("/tmp"))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.insert(entry.path());
  return found;
}

// What is in the program's cache folder under `cache_root`.
std::set<std::string> CacheEntries(const std::filesystem::path& cache_root) {
  std::set<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(cache_root / "zerdan", error))
    found.insert(entry.path().filename().string());
  return found;
}

std::string Stamp() {
  return InstallationStamp(ZERDAN_OFFICE_PROGRAM_DIR "/soffice.bin", ZERDAN_OFFICE_PROGRAM_DIR);
}

// The prepared copy the tests share, made now if no test made it yet.
std::filesystem::path SharedPreparedCopy() {
  ProfilePreparation::Settings settings;
  settings.office_program = ZERDAN_OFFICE_PROGRAM_DIR "/soffice.bin";
  settings.cache_folder = ProgramCacheFolder(ZERDAN_TEST_CACHE_ROOT, true);
  settings.stamp = Stamp();
  settings.start_limit = 90s;
  settings.exit_limit = 30s;
  if (auto found = FindPreparedProfile(settings.cache_folder, settings.stamp)) return *found;
  OfficeClient* client = LoadOfficeClient({ZERDAN_UNO_MODULE_PATH}, ZERDAN_OFFICE_PROGRAM_DIR);
  if (!client) throw EOfficeError("no client module");
  ProfilePreparation preparation(settings);
  return preparation.Run(*client);
}

// Every test ends with no office of its own running, unreaped, or leaving files behind: no
// private folder, no pipe, no temporary folder of the office's in /tmp, nothing half-made in a
// cache (a test's own cache holds at most the prepared copy).
class OfficeTest : public ::testing::Test {
 protected:
  void SetUp() override { temporaries_before_ = TmpEntries("lu"); }
  void TearDown() override {
    key_.reset();
    EXPECT_TRUE(ProcessesMentioning(profiles_.Path().string()).empty());
    EXPECT_TRUE(ProcessesMentioning(cache_.Path().string()).empty());
    for (const auto& entry : CacheEntries(cache_.Path())) EXPECT_EQ(entry, "office");
    for (const auto& entry : CacheEntries(ZERDAN_TEST_CACHE_ROOT))
      EXPECT_NE(entry.rfind("zerdan-" + OwnerTag() + "-", 0), 0u) << entry;
    EXPECT_FALSE(HasUnreapedChild());
    EXPECT_TRUE(profiles_.Entries().empty());
    if (!pipe_.empty()) {
      EXPECT_EQ(ProbeOfficePipe(OfficePipePath(pipe_)).state, PipeState::Absent);
    }
    for (const auto& folder : folders_)
      for (const auto& pipe : PipesOfPrivateFolder(profiles_.Path() / folder))
        EXPECT_FALSE(std::filesystem::exists(pipe)) << pipe;
    // Nor a temporary folder of one of its offices (lu<pid><letters>.tmp).
    for (const auto& entry : TmpEntries("lu")) {
      if (temporaries_before_.count(entry)) continue;
      const std::string name = std::filesystem::path(entry).filename().string();
      for (pid_t office : office_pids_)
        EXPECT_NE(name.rfind("lu" + std::to_string(office), 0), 0u) << entry;
    }
  }

  // Notes the private folders, so that their pipes can be looked for at the end.
  void NoteFolders() {
    for (const auto& name : profiles_.Entries()) folders_.insert(name);
  }

  std::optional<Number> Press(const OfficeKeySettings& settings, ModalDriver& driver) {
    (void)driver;  // answers the boxes from the event loop
    key_ = MakeOfficeSpreadsheetKey(settings);
    return key_->Press(&window_);
  }

  // An office serving the pipe before the press.
  std::unique_ptr<OfficeProcess> StartOfficeAhead() {
    auto office = OfficeProcess::Start(ZERDAN_OFFICE_PROGRAM_DIR "/soffice.bin", pipe_,
                                       profiles_.Path(), false, SharedPreparedCopy());
    NoteFolders();
    office->WaitUntilServing(std::chrono::steady_clock::now() + 90s);
    return office;
  }

  std::set<std::string> temporaries_before_;
  std::set<std::string> folders_;
  std::set<pid_t> office_pids_;
  TempDir profiles_;
  TempDir cache_;  // a cache of the test's own, where the shared one will not do
  std::string pipe_ = UniquePipeName();
  QWidget window_;
  std::unique_ptr<SpreadsheetKey> key_;
};

// ---- One link, many expressions --------------------------------------------------------------

struct Row {
  const char* name;
  const char* expression;
  std::optional<double> expected;
};

const Row kExpressions[] = {
    {"arithmetic", "1+2*3", 7},
    {"leading_equals_sign", "=2^10", 1024},
    {"sum_with_commas", "SUM(1,2,3)", 6},
    {"fraction", "1/4", 0.25},
    {"truth_true", "1<2", -1},
    {"truth_false", "AND(1,0)", 0},
    {"date", "DATE(2000,1,1)", 36526},
    {"date_and_time", "DATE(1899,12,31)+TIME(18,0,0)", 1.75},
    {"string_that_reads", "\"42\"", 42},
    {"string_that_does_not_read", "\"abc\"", std::nullopt},
    {"error_value", "1/0", std::nullopt},
    {"unknown_function", "NOSUCHFUNCTION(1)", std::nullopt},
    {"broken_syntax", "(1+", std::nullopt},
    {"empty_text", "", std::nullopt},
    {"empty_cell_is_zero", "B7", 0},
    {"semicolons_between_arguments", "SUM(1;2)", 3},
    {"semicolons_in_a_date", "DATE(2020;1;1)", 43831},
    {"semicolon_rows_in_an_array", "INDEX({1,2;3,4};2;1)", 3},
    {"bare_true", "TRUE", -1},
    {"bare_false", "FALSE", 0},
    {"true_after_equals_sign", "=TRUE", -1},
    {"true_in_parentheses", "(TRUE)", -1},
    {"truth_through_if", "IF(1<2,TRUE,FALSE)", -1},
    {"truth_through_choose", "CHOOSE(1,TRUE)", -1},
    {"truth_function", "TRUE()", -1},
    {"array_answer", "{1,2,3}", std::nullopt},
    {"array_from_a_function", "MUNIT(2)", std::nullopt},
    {"array_summed", "SUM({1,2,3})", 6},
};

TEST_F(OfficeTest, OneLinkEvaluatesTheTable) {
  OfficeClient* client = LoadOfficeClient({ZERDAN_UNO_MODULE_PATH}, ZERDAN_OFFICE_PROGRAM_DIR);
  ASSERT_NE(client, nullptr);
  auto office = StartOfficeAhead();
  auto link = client->Connect(pipe_);
  for (const Row& row : kExpressions) {
    SCOPED_TRACE(row.name);
    std::optional<Number> got =
        NumberOfAnswer(link->Evaluate(OfficeFormulaText(row.expression)), QLocale::c());
    ASSERT_EQ(got.has_value(), row.expected.has_value());
    if (got) {
      EXPECT_EQ(*got, Number(*row.expected));
    }
  }
  link->Quit();
  link.reset();
  office->Finish(30s);
}

// ---- Whole presses --------------------------------------------------------------------------

TEST_F(OfficeTest, WarmPressUsesTheRunningOfficeAndAsksItToQuit) {
  auto office = StartOfficeAhead();
  // 300 typed characters: the box keeps 255 of them.
  ModalDriver driver(QString(300, '1'));
  std::optional<Number> got = Press(TestSettings(profiles_, pipe_), driver);
  EXPECT_EQ(driver.accepted_text, QString(255, '1'));
  ASSERT_TRUE(got.has_value());
  EXPECT_NEAR(static_cast<double>(*got / 1.1111111111111111e254L), 1.0, 1e-12);
  office->Finish(30s);
}

// Each press starts its own office (none runs before it), evaluates, and asks it to quit.
TEST_F(OfficeTest, TwoColdPressesInARowEachMakeTheirOwnLink) {
  key_ = MakeOfficeSpreadsheetKey(TestSettings(profiles_, ""));
  {
    ModalDriver driver(QString("SUM(1,2,3)"));
    EXPECT_EQ(key_->Press(&window_), Number(6));
    EXPECT_EQ(driver.input_boxes, 1);
    EXPECT_EQ(driver.caption, QString::fromUtf8("Расчёт"));
    EXPECT_EQ(driver.prompt, QString::fromUtf8("Введите выражение и нажмите \u041E\u041A"));
    EXPECT_EQ(driver.max_length, 255);
  }
  {
    // Cancel hands the empty text over like any other; the office answers it with an error.
    ModalDriver driver(std::nullopt);
    EXPECT_EQ(key_->Press(&window_), std::nullopt);
    EXPECT_EQ(driver.input_boxes, 1);
  }
}

// The evaluation has no bound: a formula slower than every bound the press has gives its answer.
TEST_F(OfficeTest, ASlowFormulaIsGivenTheTimeItNeeds) {
  auto settings = TestSettings(profiles_, "");
  settings.link_limit = 1s;
  settings.at_moment = [this](PressMoment moment, pid_t) {
    if (moment == PressMoment::Starting) NoteFolders();
  };
  ModalDriver driver(QString("SUM(MMULT(MUNIT(300),MUNIT(300)))"));
  EXPECT_EQ(Press(settings, driver), Number(300));
}

// ---- Faults ---------------------------------------------------------------------------------

TEST_F(OfficeTest, NoOfficeInstalledFailsAtOnceWithoutTheInputBox) {
  auto settings = TestSettings(profiles_, pipe_);
  settings.office_program = "/nonexistent/libreoffice/program/soffice.bin";
  ModalDriver driver(QString("1+1"));
  EXPECT_EQ(Press(settings, driver), std::nullopt);
  EXPECT_EQ(driver.input_boxes, 0);
}

TEST_F(OfficeTest, NoClientModuleFailsAtOnceWithoutTheInputBox) {
  auto settings = TestSettings(profiles_, pipe_);
  settings.module_paths = {"/nonexistent/zerdan-uno.so"};
  ModalDriver driver(QString("1+1"));
  EXPECT_EQ(Press(settings, driver), std::nullopt);
  EXPECT_EQ(driver.input_boxes, 0);
}

// A socket at the pipe's place, listening in a child process of its own.
pid_t ListenInChild(const std::string& path, mode_t mode) {
  pid_t child = fork();
  if (child == 0) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(1);
    chmod(path.c_str(), mode);
    listen(fd, 4);
    for (;;) pause();
  }
  return child;
}

void EndChild(pid_t child) {
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST_F(OfficeTest, APipeOwnedBySomeoneElseIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a socket away needs root";
  const std::string path = OfficePipePath(pipe_);
  pid_t child = ListenInChild(path, 0700);
  while (ProbeOfficePipe(path).state != PipeState::Ours) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  ModalDriver driver(QString("1+1"));
  EXPECT_EQ(Press(TestSettings(profiles_, pipe_), driver), std::nullopt);
  EXPECT_EQ(driver.input_boxes, 0);
  EndChild(child);
  unlink(path.c_str());
}

TEST_F(OfficeTest, APipeOthersMayReachIsRefused) {
  const std::string path = OfficePipePath(pipe_);
  pid_t child = ListenInChild(path, 0777);
  while (ProbeOfficePipe(path).state == PipeState::Absent) std::this_thread::sleep_for(5ms);
  ModalDriver driver(QString("1+1"));
  EXPECT_EQ(Press(TestSettings(profiles_, pipe_), driver), std::nullopt);
  EXPECT_EQ(driver.input_boxes, 0);
  EndChild(child);
  unlink(path.c_str());
}

TEST_F(OfficeTest, AHungOfficeOnThePipeIsGivenUpAfterTheBound) {
  const std::string path = OfficePipePath(pipe_);
  pid_t child = ListenInChild(path, 0700);
  while (ProbeOfficePipe(path).state != PipeState::Ours) std::this_thread::sleep_for(5ms);
  auto settings = TestSettings(profiles_, pipe_);
  settings.link_limit = 1s;
  ModalDriver driver(QString("1+1"));
  EXPECT_EQ(Press(settings, driver), std::nullopt);
  EXPECT_TRUE(driver.saw_progress);
  // The key killed the silent peer.
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  unlink(path.c_str());
}

// ---- Faults --------------------------------------------------------------------------------

// What the user sees at the end of a press.
enum class Seen {
  Answer,              // the answer in the display
  FailureMessage,      // the failure message, the display unchanged
  AnswerThenErrorBox,  // the answer, then the standard error box for the office that stayed
};

enum class Scenario {
  Signal,         // `signal` to the office at `moment`
  CannotStart,    // the office ends at once with an error
  ProgramKilled,  // the program (a child test process) is killed while its input box is open
  ForeignFiles,   // another user's files on the old pipe name and beside the private folders
  TwoWindows,     // a second window presses while the first one's input box is open
  OtherUser,      // a press as root, then a press as another user
  DamagedCopy,    // the prepared copy is damaged between two presses
  DiedPreparing,  // the program (a child test process) is killed while it prepares the copy
  TwoPreparing,   // another program prepares the copy while this one does too
};

struct Fault {
  const char* name;
  Scenario scenario;
  PressMoment moment;
  int signal;
  Seen seen;
  // The input box closed by the key before the user could press OK (the start failed).
  bool box_closed_by_the_key = false;
  // The user presses Cancel in the wait box (the office hangs where no bound applies).
  bool cancel_wait = false;
  // The user presses again at once: the new press does not wait for the old office.
  bool press_again = false;
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

constexpr auto S = PressMoment::Starting;
constexpr auto L = PressMoment::Linked;
constexpr auto E = PressMoment::Evaluating;
constexpr auto Q = PressMoment::Quitting;
constexpr auto X = PressMoment::Exiting;

// clang-format off
const Fault kFaults[] = {
    {"kill_while_starting",      Scenario::Signal, S, SIGKILL, Seen::FailureMessage, true},
    {"stop_while_starting",      Scenario::Signal, S, SIGSTOP, Seen::FailureMessage, true},
    {"kill_while_box_is_open",   Scenario::Signal, L, SIGKILL, Seen::FailureMessage},
    {"stop_while_box_is_open",   Scenario::Signal, L, SIGSTOP, Seen::FailureMessage, false, true},
    {"kill_while_evaluating",    Scenario::Signal, E, SIGKILL, Seen::FailureMessage},
    {"stop_while_evaluating",    Scenario::Signal, E, SIGSTOP, Seen::FailureMessage, false, true},
    {"kill_while_quitting",      Scenario::Signal, Q, SIGKILL, Seen::Answer},
    {"stop_while_quitting",      Scenario::Signal, Q, SIGSTOP, Seen::AnswerThenErrorBox},
    {"kill_while_exiting",       Scenario::Signal, X, SIGKILL, Seen::Answer},
    {"stop_while_exiting",       Scenario::Signal, X, SIGSTOP, Seen::Answer, false, false, true},
    {"office_cannot_start",      Scenario::CannotStart, S, 0, Seen::FailureMessage, true},
    {"program_killed_box_open",  Scenario::ProgramKilled, L, SIGKILL, Seen::Answer},
    {"foreign_files",            Scenario::ForeignFiles, L, 0, Seen::Answer},
    {"two_windows_at_once",      Scenario::TwoWindows, L, 0, Seen::Answer},
    {"root_then_another_user",   Scenario::OtherUser, L, 0, Seen::Answer},
    {"damaged_prepared_copy",    Scenario::DamagedCopy, L, 0, Seen::Answer},
    {"program_killed_preparing", Scenario::DiedPreparing, L, 0, Seen::Answer},
    {"two_programs_preparing",   Scenario::TwoPreparing, L, 0, Seen::Answer},
};
// clang-format on

constexpr uid_t kOtherUser = 65534;  // nobody

// Runs the program (this test binary) as a child that presses and holds its input box open, or
// (as another user, or with `answer`) answers it. Its prepared copy is in `cache_root`, or in the
// one the tests share.
pid_t StartChildPress(const std::filesystem::path& root, const std::filesystem::path& marker,
                      bool as_other_user, bool answer = false,
                      const std::filesystem::path& cache_root = ZERDAN_TEST_CACHE_ROOT) {
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string env = "ZERDAN_TEST_CHILD_PRESS=" + root.string() + ":" + marker.string() + ":" +
                          (as_other_user || answer ? "answer" : "hold") + ":" + cache_root.string();
  pid_t child = fork();
  if (child == 0) {
    if (as_other_user &&
        (setgroups(0, nullptr) != 0 || setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0))
      _exit(3);
    putenv(const_cast<char*>(env.c_str()));
    execl(exe.c_str(), exe.c_str(), "--gtest_filter=-*", static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

template <class Condition>
bool WaitUntil(Condition condition, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class OfficeFault : public OfficeTest, public ::testing::WithParamInterface<Fault> {
 protected:
  struct Result {
    std::optional<Number> answer;
    std::optional<std::string> error_box;
  };

  Result PressOnce(SpreadsheetKey& key) {
    Result result;
    try {
      result.answer = key.Press(&window_);
    } catch (const ESpreadsheetEndFailure& e) {
      result.answer = e.Answer();
      result.error_box = e.Message();
    }
    return result;
  }

  OfficeKeySettings Settings() {
    auto settings = TestSettings(profiles_, "");
    settings.at_moment = [this](PressMoment moment, pid_t office) {
      if (moment == PressMoment::Starting) NoteFolders();
      if (moment == PressMoment::Linked) ++linked_;
      offices_.insert(office);
      office_pids_.insert(office);
      if (moment == GetParam().moment && GetParam().signal != 0 &&
          GetParam().scenario == Scenario::Signal && injected_ == 0) {
        injected_ = office;
        kill(office, GetParam().signal);
      }
    };
    // Where a stopped office holds the press up to a bound, a short one.
    if (GetParam().moment == S) settings.start_limit = 5s;
    if (GetParam().moment == Q) settings.quit_limit = 2s;
    // The hung office outlives the next press (the window's end kills it).
    if (GetParam().press_again) settings.exit_limit = 300s;
    return settings;
  }

  // The user holds each box until the key has linked to its office (as when typing takes
  // longer than the start), then types and presses OK.
  ModalDriver Driver(std::vector<std::optional<QString>> texts) {
    return ModalDriver(
        std::move(texts), [this](int box) { return linked_ > box; }, GetParam().cancel_wait);
  }

  // A signal to the office at the fault's moment, or an office that cannot start at all.
  void PressWithAFaultyOffice(Result& result) {
    const Fault& fault = GetParam();
    auto settings = Settings();
    TempDir scripts;
    if (fault.scenario == Scenario::CannotStart)
      settings.office_program = testing::WriteScript(scripts.Path(), "office", "exit 3");
    key_ = MakeOfficeSpreadsheetKey(settings);
    {
      auto driver = Driver({QString("1+1")});
      result = PressOnce(*key_);
      boxes_closed_by_the_key_ = driver.closed_by_the_key;
      if (fault.cancel_wait) {
        EXPECT_TRUE(driver.saw_progress);
      }
    }
    if (fault.press_again) {
      // The hung office is still there, stopped: the next press has not waited for its end.
      auto driver = Driver({QString("1+1")});
      EXPECT_EQ(PressOnce(*key_).answer, Number(2));
      EXPECT_EQ(kill(injected_, 0), 0);
    }
  }

  // The program dies with its box open; the next press finds what it left.
  void PressAfterTheProgramWasKilled(Result& result) {
    auto settings = Settings();
    TempDir markers;
    const auto marker = markers.Path() / "linked";
    pid_t child = StartChildPress(profiles_.Path(), marker, false);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(marker); }, 120s));
    for (pid_t office : ProcessesMentioning(profiles_.Path().string())) office_pids_.insert(office);
    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    // The system ends its office with it; what is left on disk waits for the next press.
    EXPECT_TRUE(
        WaitUntil([&] { return ProcessesMentioning(profiles_.Path().string()).empty(); }, 10s));
    EXPECT_FALSE(profiles_.Entries().empty());
    NoteFolders();
    key_ = MakeOfficeSpreadsheetKey(settings);
    auto driver = Driver({QString("1+1")});
    result = PressOnce(*key_);
  }

  // Another user's files on the names a press might use.
  void PressBesideAnotherUsersFiles(Result& result) {
    auto settings = Settings();
    if (geteuid() != 0) GTEST_SKIP() << "files of another user need root";
    // The name every press of this user once served, and a folder that looks like a leftover.
    const std::string old_pipe = OfficePipePath("zerdan-calc");
    const auto foreign = profiles_.Path() / ("zerdan-1.1-" + std::string(32, 'b'));
    { std::ofstream(old_pipe) << ""; }
    ASSERT_EQ(chown(old_pipe.c_str(), kOtherUser, kOtherUser), 0);
    std::filesystem::create_directory(foreign);
    ASSERT_EQ(chown(foreign.c_str(), kOtherUser, kOtherUser), 0);
    key_ = MakeOfficeSpreadsheetKey(settings);
    auto driver = Driver({QString("1+1")});
    result = PressOnce(*key_);
    EXPECT_TRUE(std::filesystem::exists(old_pipe));
    EXPECT_TRUE(std::filesystem::exists(foreign));
    unlink(old_pipe.c_str());
    std::filesystem::remove(foreign);
  }

  // A second window presses while the first one's box is open.
  void PressFromTwoWindowsAtOnce(Result& result) {
    auto settings = Settings();
    QWidget second_window;
    auto second = MakeOfficeSpreadsheetKey(Settings());
    std::optional<Number> second_answer;
    settings.at_moment = [this, &second, &second_window, &second_answer,
                          first = settings.at_moment](PressMoment moment, pid_t office) {
      first(moment, office);
      if (moment == PressMoment::Linked && !second_answer)
        second_answer = second->Press(&second_window);
    };
    key_ = MakeOfficeSpreadsheetKey(settings);
    auto driver = Driver({QString("1+1"), QString("2+2")});
    result = PressOnce(*key_);
    EXPECT_EQ(second_answer, Number(4));
    EXPECT_EQ(driver.input_boxes, 2);
    EXPECT_EQ(folders_.size(), 2u);  // each window its own office
    second.reset();
  }

  // The copy damaged (a settings file of the office's emptied) between two presses: the second
  // press notices, makes the copy again, and answers.
  void PressOnADamagedCopy(Result& result) {
    auto settings = Settings();
    // A copy of the copy the tests share, in the test's own cache.
    const auto ours = ProgramCacheFolder(cache_.Path(), true);
    std::filesystem::copy(SharedPreparedCopy(), ours / "office",
                          std::filesystem::copy_options::recursive);
    std::filesystem::permissions(ours / "office", std::filesystem::perms::owner_all);
    ASSERT_TRUE(FindPreparedProfile(ours, Stamp()).has_value());
    const auto damaged = ours / "office" / "profile" / "user" / "registrymodifications.xcu";
    std::filesystem::resize_file(damaged, 0);
    ASSERT_FALSE(FindPreparedProfile(ours, Stamp()).has_value());

    settings.cache_root = cache_.Path();
    key_ = MakeOfficeSpreadsheetKey(settings);
    auto driver = Driver({QString("1+1")});  // OK at once: the press waits for the new copy
    result = PressOnce(*key_);
    EXPECT_TRUE(FindPreparedProfile(ours, Stamp()).has_value());
    EXPECT_GT(std::filesystem::file_size(damaged), 0u);
  }

  // The program dies while it makes the copy; the next press finds the half-made copy and its
  // office's pipes, removes them, and makes the copy anew.
  void PressAfterTheProgramDiedPreparing(Result& result) {
    auto settings = Settings();
    settings.cache_root = cache_.Path();
    TempDir markers;
    pid_t child =
        StartChildPress(profiles_.Path(), markers.Path() / "linked", false, false, cache_.Path());
    const auto cache_folder = cache_.Path() / "zerdan";
    ASSERT_TRUE(
        WaitUntil([&] { return !ProcessesMentioning(cache_folder.string()).empty(); }, 120s));
    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_TRUE(WaitUntil([&] { return ProcessesMentioning(cache_folder.string()).empty(); }, 10s));
    const auto half_made = CacheEntries(cache_.Path());
    ASSERT_EQ(half_made.size(), 1u);
    EXPECT_NE(*half_made.begin(), "office");
    const auto pipes = PipesOfPrivateFolder(cache_folder / *half_made.begin());

    key_ = MakeOfficeSpreadsheetKey(settings);
    auto driver = Driver({QString("1+1")});
    result = PressOnce(*key_);
    EXPECT_EQ(CacheEntries(cache_.Path()), std::set<std::string>{"office"});
    EXPECT_TRUE(FindPreparedProfile(cache_folder, Stamp()).has_value());
    for (const auto& pipe : pipes) EXPECT_FALSE(std::filesystem::exists(pipe)) << pipe;
  }

  // Another program makes the copy when this one presses: both make it, neither sees the
  // other's half-made copy, the first to finish puts its copy in place, and both answer.
  void PressWhileAnotherProgramPrepares(Result& result) {
    auto settings = Settings();
    settings.cache_root = cache_.Path();
    TempDir markers, other_root;
    const auto marker = markers.Path() / "answered";
    pid_t child = StartChildPress(other_root.Path(), marker, false, true, cache_.Path());
    const auto cache_folder = cache_.Path() / "zerdan";
    ASSERT_TRUE(
        WaitUntil([&] { return !ProcessesMentioning(cache_folder.string()).empty(); }, 120s));
    ASSERT_FALSE(FindPreparedProfile(cache_folder, Stamp()).has_value());
    key_ = MakeOfficeSpreadsheetKey(settings);
    auto driver = Driver({QString("1+1")});
    result = PressOnce(*key_);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_TRUE(other_root.Entries().empty());
    EXPECT_EQ(CacheEntries(cache_.Path()), std::set<std::string>{"office"});
    EXPECT_TRUE(FindPreparedProfile(cache_folder, Stamp()).has_value());
  }

  // Root presses first, then another user of the machine.
  void PressAsRootThenAsAnotherUser(Result& result) {
    auto settings = Settings();
    if (geteuid() != 0) GTEST_SKIP() << "a second user needs root";
    const std::filesystem::path shared_cache = "/var/spool/libreoffice/uno_packages/cache";
    const bool cache_was_there = std::filesystem::exists(shared_cache / "uno_packages");
    key_ = MakeOfficeSpreadsheetKey(settings);
    {
      auto driver = Driver({QString("1+1")});
      result = PressOnce(*key_);
    }
    key_.reset();
    // The office as root made nothing in the installation's shared folders.
    EXPECT_EQ(std::filesystem::exists(shared_cache / "uno_packages"), cache_was_there);
    // The other user's program keeps its private folders in a root of its own.
    TempDir other_root, markers;
    ASSERT_EQ(chown(other_root.Path().c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(chmod(markers.Path().c_str(), 0777), 0);
    const auto marker = markers.Path() / "answered";
    pid_t child = StartChildPress(other_root.Path(), marker, true);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_TRUE(other_root.Entries().empty());
  }

  int linked_ = 0;
  std::set<pid_t> offices_;
  int boxes_closed_by_the_key_ = 0;
  pid_t injected_ = 0;  // the office the fault went to
};

TEST_P(OfficeFault, UserSeesTheOutcomeAndNothingIsLeft) {
  const Fault& fault = GetParam();
  Result result;
  switch (fault.scenario) {
    case Scenario::Signal:
    case Scenario::CannotStart:
      PressWithAFaultyOffice(result);
      break;
    case Scenario::ProgramKilled:
      PressAfterTheProgramWasKilled(result);
      break;
    case Scenario::ForeignFiles:
      PressBesideAnotherUsersFiles(result);
      break;
    case Scenario::TwoWindows:
      PressFromTwoWindowsAtOnce(result);
      break;
    case Scenario::OtherUser:
      PressAsRootThenAsAnotherUser(result);
      break;
    case Scenario::DamagedCopy:
      PressOnADamagedCopy(result);
      break;
    case Scenario::DiedPreparing:
      PressAfterTheProgramDiedPreparing(result);
      break;
    case Scenario::TwoPreparing:
      PressWhileAnotherProgramPrepares(result);
      break;
  }
  if (HasFatalFailure() || IsSkipped()) return;

  switch (fault.seen) {
    case Seen::Answer:
      EXPECT_EQ(result.answer, Number(2));
      EXPECT_EQ(result.error_box, std::nullopt);
      break;
    case Seen::FailureMessage:
      EXPECT_EQ(result.answer, std::nullopt);
      EXPECT_EQ(result.error_box, std::nullopt);
      break;
    case Seen::AnswerThenErrorBox:
      EXPECT_EQ(result.answer, Number(2));
      EXPECT_EQ(result.error_box, "LibreOffice Calc не закрылся вовремя");
      break;
  }
  // A start that fails closes the box at once; the user never gets to OK (0 when it failed
  // before the box could show).
  if (fault.box_closed_by_the_key) {
    EXPECT_LE(boxes_closed_by_the_key_, 1);
    EXPECT_EQ(linked_, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, OfficeFault, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                           return std::string(info.param.name);
                         });

// The child of the tests that kill the program or press as another user: presses once; "hold"
// keeps its input box open (and marks when its office is linked), "answer" types 1+1 and marks
// the answer.
int ChildPress(const std::string& request) {
  auto first = request.find(':');
  auto second = request.find(':', first + 1);
  auto third = request.find(':', second + 1);
  const std::string root = request.substr(0, first);
  const std::string marker = request.substr(first + 1, second - first - 1);
  const bool hold = request.substr(second + 1, third - second - 1) == "hold";
  OfficeKeySettings settings = TestSettings(TempDir(), "");
  settings.temp_root = root;
  settings.cache_root = request.substr(third + 1);
  settings.at_moment = [&](PressMoment moment, pid_t) {
    if (moment == PressMoment::Linked && hold) std::ofstream(marker) << "linked\n";
  };
  ModalDriver driver({QString("1+1")}, [hold](int) { return !hold; });
  QWidget window;
  auto key = MakeOfficeSpreadsheetKey(settings);
  std::optional<Number> answer = key->Press(&window);
  key.reset();
  if (answer != Number(2)) return 1;
  std::ofstream(marker) << "answered\n";
  return 0;
}

}  // namespace
}  // namespace zerdan::bridge

int main(int argc, char** argv) {
  // Headless, as in CI; discovery runs this too.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  if (const char* child = std::getenv("ZERDAN_TEST_CHILD_PRESS"))
    return zerdan::bridge::ChildPress(child);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
