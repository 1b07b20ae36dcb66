// The spreadsheet key against a real headless office that the tests start, and its faults.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLocale>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <thread>

#include "bridge/answer.h"
#include "bridge/office_key.h"
#include "bridge/office_process.h"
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
  settings.start_limit = 90s;
  settings.call_limit = 30s;
  settings.exit_limit = 30s;
  return settings;
}

// Every test ends with no office of its own running, unreaped, or leaving files behind.
class OfficeTest : public ::testing::Test {
 protected:
  void SetUp() override { pipes_before_ = Pipes(); }
  void TearDown() override {
    key_.reset();
    EXPECT_TRUE(ProcessesMentioning(pipe_).empty());
    EXPECT_FALSE(HasUnreapedChild());
    EXPECT_TRUE(profiles_.Entries().empty());
    EXPECT_EQ(ProbeOfficePipe(OfficePipePath(pipe_)).state, PipeState::Absent);
    // Nor any other pipe of a killed office.
    for (const auto& pipe : Pipes()) {
      if (!pipes_before_.count(pipe)) {
        EXPECT_NE(ProbeOfficePipe(pipe).state, PipeState::Stale) << pipe;
      }
    }
  }

  static std::set<std::string> Pipes() {
    std::set<std::string> pipes;
    const std::string prefix = OfficePipePath("");
    for (const auto& entry : std::filesystem::directory_iterator("/tmp"))
      if (entry.path().string().rfind(prefix, 0) == 0) pipes.insert(entry.path().string());
    return pipes;
  }

  std::optional<Number> Press(const OfficeKeySettings& settings, ModalDriver& driver) {
    (void)driver;  // answers the boxes from the event loop
    key_ = MakeOfficeSpreadsheetKey(settings);
    return key_->Press(&window_);
  }

  // An office serving the pipe before the press.
  std::unique_ptr<OfficeProcess> StartOfficeAhead() {
    auto office =
        OfficeProcess::Start(ZERDAN_OFFICE_PROGRAM_DIR "/soffice.bin", pipe_, profiles_.Path());
    office->WaitUntilServing(std::chrono::steady_clock::now() + 90s);
    return office;
  }

  std::set<std::string> pipes_before_;
  TempDir profiles_;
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
};

TEST_F(OfficeTest, OneLinkEvaluatesTheTable) {
  OfficeClient* client = LoadOfficeClient({ZERDAN_UNO_MODULE_PATH}, ZERDAN_OFFICE_PROGRAM_DIR);
  ASSERT_NE(client, nullptr);
  auto office = StartOfficeAhead();
  auto link = client->Connect(pipe_);
  for (const Row& row : kExpressions) {
    SCOPED_TRACE(row.name);
    std::optional<Number> got = NumberOfAnswer(link->Evaluate(row.expression), QLocale::c());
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
  key_ = MakeOfficeSpreadsheetKey(TestSettings(profiles_, pipe_));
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

TEST_F(OfficeTest, AnOfficeThatNeverOpensItsPipeIsKilledAfterTheBound) {
  TempDir scripts;
  auto settings = TestSettings(profiles_, pipe_);
  settings.office_program =
      testing::WriteScript(scripts.Path(), "office", "while :; do sleep 1; done");
  settings.start_limit = 2s;
  ModalDriver driver(QString("1+1"));
  EXPECT_EQ(Press(settings, driver), std::nullopt);
  EXPECT_EQ(driver.input_boxes, 1);
  EXPECT_TRUE(driver.saw_progress);
}

TEST_F(OfficeTest, AnOfficeKilledBetweenEvaluateAndQuitIsAFailureOfTheEnd) {
  auto settings = TestSettings(profiles_, pipe_);
  settings.after_evaluate = [this] {
    for (pid_t pid : ProcessesMentioning(pipe_)) kill(pid, SIGKILL);
  };
  ModalDriver driver(QString("1+1"));
  try {
    Press(settings, driver);
    ADD_FAILURE() << "the press ended without a failure";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("did not quit"), std::string::npos) << e.what();
  }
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
  settings.call_limit = 1s;
  ModalDriver driver(QString("1+1"));
  EXPECT_EQ(Press(settings, driver), std::nullopt);
  EXPECT_TRUE(driver.saw_progress);
  // The key killed the silent peer.
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  unlink(path.c_str());
}

}  // namespace
}  // namespace zerdan::bridge

int main(int argc, char** argv) {
  // Headless, as in CI; discovery runs this too.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
