// The program's end while the spreadsheet key's office is there: right after a press (the office
// still on its way out), with the input box open, while the prepared copy is being made; by the
// Exit key, by closing the window, by the session manager's logout, by SIGTERM or SIGHUP; with a
// hung office too. The window, its
// end on signals and the real key run in a child process (this test binary again), as the program
// does; the test checks from outside that the program ended in order and left nothing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "app/end_signals.h"
#include "app/main_window.h"
#include "bridge/office_key.h"
#include "bridge/office_process.h"
#include "tests/bridge/support.h"

namespace zerdan::bridge {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::ModalDriver;
using testing::ProcessesMentioning;
using testing::TempDir;

enum class How {
  ExitKey,
  CloseWindow,
  SessionQuit,  // the session manager's logout: Qt's quit event to the application
  Terminate,
  HangUp,
};

enum class When {
  RightAfterAPress,  // the answer is in the display, the office on its way out
  BoxOpen,           // the input box is open, the office linked
  Preparing,         // the first press: the prepared copy is being made, the box open
};

struct End {
  const char* name;
  How how;
  When when;
  // The office hangs (SIGSTOP): on its way out, or while the box is open.
  bool hung = false;
};

void PrintTo(const End& end, std::ostream* out) { *out << end.name; }

// clang-format off
const End kEnds[] = {
    {"exit_key_right_after_a_press",   How::ExitKey,     When::RightAfterAPress},
    {"close_right_after_a_press",      How::CloseWindow, When::RightAfterAPress},
    {"sigterm_right_after_a_press",    How::Terminate,   When::RightAfterAPress},
    {"sighup_right_after_a_press",     How::HangUp,      When::RightAfterAPress},
    {"logout_right_after_a_press",     How::SessionQuit, When::RightAfterAPress},
    {"sigterm_with_the_box_open",      How::Terminate,   When::BoxOpen},
    {"sigterm_while_preparing",        How::Terminate,   When::Preparing},
    {"exit_key_with_a_hung_office",    How::ExitKey,     When::RightAfterAPress, true},
    {"sigterm_with_a_hung_office",     How::Terminate,   When::BoxOpen,          true},
};
// clang-format on

// The child's end of the test: the window with the real key, pressed once; at the row's moment
// it writes `ready` (the offices it knows of), then ends as the row says, or waits for the signal.
int ChildWindow(const std::string& request) {
  // <row name>:<temp root>:<cache root>:<ready marker>
  auto first = request.find(':');
  auto second = request.find(':', first + 1);
  auto third = request.find(':', second + 1);
  const End* found = nullptr;
  for (const End& end : kEnds)
    if (request.substr(0, first) == end.name) found = &end;
  if (!found) return 2;
  const End& row = *found;
  const std::filesystem::path root = request.substr(first + 1, second - first - 1);
  const std::filesystem::path cache = request.substr(second + 1, third - second - 1);
  const std::filesystem::path marker = request.substr(third + 1);

  OfficeKeySettings settings;
  settings.office_dir = ZERDAN_OFFICE_PROGRAM_DIR;
  settings.office_program = settings.office_dir + "/soffice.bin";
  settings.module_paths = {ZERDAN_UNO_MODULE_PATH};
  settings.temp_root = root;
  settings.cache_root = cache;
  settings.start_limit = 90s;
  settings.link_limit = 30s;
  // A hung office would hold the end up for this long, were it waited for.
  settings.quit_limit = row.hung ? 300s : 30s;
  settings.exit_limit = row.hung ? 300s : 30s;

  app::TForm1* window = nullptr;
  bool ready = false;
  auto end = [&] {
    if (ready) return;
    ready = true;
    std::ofstream(marker) << "ready\n";
    if (row.how == How::ExitKey)
      window->findChild<QAbstractButton*>("SpeedButton24")->click();
    else if (row.how == How::CloseWindow)
      window->close();
    else if (row.how == How::SessionQuit) {
      QEvent quit(QEvent::Quit);
      QCoreApplication::sendEvent(qApp, &quit);
    }
    // A signal comes from the test.
  };
  settings.at_moment = [&](PressMoment moment, pid_t office) {
    if (row.hung && ((row.when == When::RightAfterAPress && moment == PressMoment::Exiting) ||
                     (row.when == When::BoxOpen && moment == PressMoment::Linked)))
      kill(office, SIGSTOP);
    if (row.when == When::BoxOpen && moment == PressMoment::Linked) end();
  };

  app::TForm1 form({}, MakeOfficeSpreadsheetKey(settings));
  window = &form;
  app::CloseOnEndSignals(form);
  form.show();
  ModalDriver driver({QString("1+1")}, [&](int) { return row.when == When::RightAfterAPress; });
  QTimer preparing;
  if (row.when == When::Preparing) {
    QObject::connect(&preparing, &QTimer::timeout, [&] {
      if (!ProcessesMentioning((cache / "zerdan").string()).empty()) end();
    });
    preparing.start(20);
  }
  QTimer::singleShot(0, [&] {
    // Returns once the press is over.
    form.findChild<QAbstractButton*>("SpeedButton22")->click();
    if (row.when == When::RightAfterAPress) end();
  });
  return QApplication::exec();
}

class ProgramEnd : public ::testing::TestWithParam<End> {};

TEST_P(ProgramEnd, EndsTheOfficeAndLeavesNothing) {
  const End& row = GetParam();
  TempDir root, markers, own_cache;
  // The first press ever makes the copy in a cache of its own; other presses use the tests' copy.
  const std::filesystem::path cache =
      row.when == When::Preparing ? own_cache.Path() : ZERDAN_TEST_CACHE_ROOT;
  const auto marker = markers.Path() / "ready";
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string env = "ZERDAN_TEST_CHILD_WINDOW=" + std::string(row.name) + ":" +
                          root.Path().string() + ":" + cache.string() + ":" + marker.string();
  pid_t child = fork();
  if (child == 0) {
    putenv(const_cast<char*>(env.c_str()));
    execl(exe.c_str(), exe.c_str(), "--gtest_filter=-*", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  const auto limit = Clock::now() + 150s;
  while (!std::filesystem::exists(marker) && Clock::now() < limit) {
    if (waitpid(child, nullptr, WNOHANG) == child) FAIL() << "the program ended before its moment";
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(std::filesystem::exists(marker)) << "the program never got to its moment";
  // What the office has now: its private folder (or the copy's), and with them its pipes.
  std::set<std::filesystem::path> folders;
  for (const auto& name : root.Entries()) folders.insert(root.Path() / name);
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(cache / "zerdan", ignored))
    if (entry.path().filename() != "office") folders.insert(entry.path());
  const auto start = Clock::now();
  if (row.how == How::Terminate) kill(child, SIGTERM);
  if (row.how == How::HangUp) kill(child, SIGHUP);

  // A generous guard against a program that waits for its office instead of ending it.
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 && Clock::now() - start < 60s)
    std::this_thread::sleep_for(5ms);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  if (ended != child) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    FAIL() << "the program did not end";
  }
  RecordProperty("end_ms", static_cast<int>(took.count()));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(root.Entries().empty());
  EXPECT_TRUE(ProcessesMentioning(root.Path().string()).empty());
  EXPECT_TRUE(ProcessesMentioning((cache / "zerdan").string()).empty());
  for (const auto& folder : folders) {
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
    for (const auto& pipe : PipesOfPrivateFolder(folder))
      EXPECT_FALSE(std::filesystem::exists(pipe)) << pipe;
  }
  if (row.when == When::Preparing) {
    EXPECT_TRUE(std::filesystem::is_empty(cache / "zerdan"));
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, ProgramEnd, ::testing::ValuesIn(kEnds),
                         [](const ::testing::TestParamInfo<End>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zerdan::bridge

int main(int argc, char** argv) {
  // Headless, as in CI; discovery runs this too.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  if (const char* child = std::getenv("ZERDAN_TEST_CHILD_WINDOW"))
    return zerdan::bridge::ChildWindow(child);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
