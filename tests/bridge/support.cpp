/*
 * Helpers that let the bridge tests run against real processes and real Qt dialogs. They cover a
 * temporary folder made with mkdtemp and deleted at destruction, unique pipe names per process, a
 * scan of /proc for other processes whose command line holds a string, a check for exited children
 * that does not reap them, and a writer of executable shell scripts. ModalDriver polls every 5 ms
 * on a QTimer. On each tick it clicks Cancel in the visible "spreadsheetProgress" widget when
 * asked, counts held input boxes that vanished without its release, and answers the active modal
 * QInputDialog by its opening index. Tests read its public counters after the event loop has run.
 */
#include "tests/bridge/support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zerdan::bridge::testing {

TempDir::TempDir() {
  // mkdtemp rewrites the trailing "XXXXXX" in place, so pattern.data() must be writable and end in
  // exactly those six characters; on success pattern holds the created folder.
  std::string pattern = (std::filesystem::temp_directory_path() / "zerdan-test-XXXXXX").string();
  // A throwing constructor runs no destructor, so nothing is removed on failure.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps remove_all from throwing out of a destructor; a failed cleanup
  // is left behind silently.
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  // directory_iterator gives no defined order, so tests should compare the names as a set.
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  return names;
}

std::string UniquePipeName() {
  // The atomic keeps numbers distinct across threads, and the pid separates test binaries running
  // at once; pid 4242 gives "zerdan-test-4242-1", then "zerdan-test-4242-2".
  static std::atomic<int> counter{0};
  return "zerdan-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

std::vector<pid_t> ProcessesMentioning(const std::string& needle) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only all-digit names in /proc are processes; entries such as "self" are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = std::stoi(name);
    if (pid == getpid()) continue;
    // cmdline holds NUL-separated arguments and is read in binary. A process that exited, or a
    // zombie, yields an empty text and so never matches.
    std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
    std::stringstream text;
    text << cmdline.rdbuf();
    if (text.str().find(needle) != std::string::npos) found.push_back(pid);
  }
  return found;
}

bool HasUnreapedChild() {
  siginfo_t info{};
  // WNOWAIT leaves the child waitable, so this check does not reap it; waitid fails with ECHILD
  // when there are no children at all.
  if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;  // no children
  // With WNOHANG, si_pid stays 0 when children exist but none has exited, which is why info is
  // zeroed first.
  return info.si_pid != 0;
}

std::filesystem::path WriteScript(const std::filesystem::path& dir, const std::string& name,
                                  const std::string& body) {
  auto path = dir / name;
  // The temporary stream is flushed and closed at the end of this statement, before the
  // permissions change.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  // owner_all replaces all permission bits, giving the owner rwx and others nothing, so the script
  // can be run directly.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

ModalDriver::ModalDriver(std::vector<std::optional<QString>> texts,
                         std::function<bool(int)> release, bool cancel_wait)
    : texts_(std::move(texts)), release_(std::move(release)), cancel_wait_(cancel_wait) {
  // The timer fires only while an event loop runs, including the nested loop of a modal exec.
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  timer_.start();
}

void ModalDriver::Tick() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->objectName() == "spreadsheetProgress") {
      saw_progress = true;
      if (cancel_wait_) {
        // As the user does: the button, which is what tells the key.
        if (auto* button = widget->findChild<QPushButton*>()) button->click();
      }
    }
  }
  // A held box that went away without the driver was closed by the key.
  for (auto& box : held_) {
    // A null QPointer means the dialog was deleted; a hidden one was closed.
    if (box.isNull() || !box->isVisible()) {
      if (!box.isNull() && box->property("released").toBool()) {
        box = nullptr;
        continue;
      }
      ++closed_by_the_key;
      box = nullptr;
    }
  }
  // Drops the entries nulled above, so each vanished box is counted only once.
  std::erase_if(held_, [](const auto& box) { return box.isNull(); });

  auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
  if (!dialog) return;
  // The "seen" property survives across ticks, so numbering and capture happen once per dialog
  // even while release_ keeps it open.
  if (!dialog->property("seen").toBool()) {
    dialog->setProperty("seen", true);
    dialog->setProperty("index", input_boxes++);
    caption = dialog->windowTitle();
    prompt = dialog->labelText();
    auto* edit = dialog->findChild<QLineEdit*>();
    max_length = edit ? edit->maxLength() : 0;
    held_.push_back(dialog);
  }
  const int index = dialog->property("index").toInt();
  // While release_ refuses, the dialog stays open and this check repeats on every tick.
  if (release_ && !release_(index)) return;
  dialog->setProperty("released", true);
  ++accepted;
  auto* edit = dialog->findChild<QLineEdit*>();
  // A box past the end of the list, or one given nullopt, is cancelled; with texts {"a"}, box 0 is
  // accepted with "a" and box 1 is cancelled.
  const auto& text = index < static_cast<int>(texts_.size()) ? texts_[index] : std::nullopt;
  if (text && edit) {
    edit->setText(*text);  // a line edit keeps at most maxLength characters of it
    accepted_text = dialog->textValue();
    dialog->accept();
  } else {
    dialog->reject();
  }
}

}  // namespace zerdan::bridge::testing
