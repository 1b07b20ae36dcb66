#include "tests/bridge/support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zerdan::bridge::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zerdan-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  return names;
}

std::string UniquePipeName() {
  static std::atomic<int> counter{0};
  return "zerdan-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

std::vector<pid_t> ProcessesMentioning(const std::string& needle) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = std::stoi(name);
    if (pid == getpid()) continue;
    std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
    std::stringstream text;
    text << cmdline.rdbuf();
    if (text.str().find(needle) != std::string::npos) found.push_back(pid);
  }
  return found;
}

bool HasUnreapedChild() {
  siginfo_t info{};
  if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;  // no children
  return info.si_pid != 0;
}

std::filesystem::path WriteScript(const std::filesystem::path& dir, const std::string& name,
                                  const std::string& body) {
  auto path = dir / name;
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

ModalDriver::ModalDriver(std::optional<QString> text, int dwell_ms)
    : text_(std::move(text)), dwell_ms_(dwell_ms) {
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  timer_.start();
}

void ModalDriver::Tick() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible() && widget->objectName() == "spreadsheetProgress") saw_progress = true;
  auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
  if (!dialog || dialog->property("driven").toBool()) return;
  dialog->setProperty("driven", true);
  ++input_boxes;
  caption = dialog->windowTitle();
  prompt = dialog->labelText();
  auto* edit = dialog->findChild<QLineEdit*>();
  max_length = edit ? edit->maxLength() : 0;
  if (dwell_ms_ > 0) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < dwell_ms_) QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  if (text_ && edit) {
    edit->setText(*text_);  // a line edit keeps at most maxLength characters of it
    accepted_text = dialog->textValue();
    dialog->accept();
  } else {
    dialog->reject();
  }
}

}  // namespace zerdan::bridge::testing
