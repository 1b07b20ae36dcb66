#pragma once

// Helpers of the bridge tests: private folders and pipe names, a look at the process table, and a
// driver for the key's modal boxes.

#include <sys/types.h>

#include <QInputDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zerdan::bridge::testing {

// A fresh folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  // The names of what is in the folder.
  std::vector<std::string> Entries() const;

 private:
  std::filesystem::path path_;
};

// A pipe name no other test uses.
std::string UniquePipeName();

// Live processes (other than this one) whose command line contains `needle`.
std::vector<pid_t> ProcessesMentioning(const std::string& needle);

// True while a child of this process has ended but has not been reaped.
bool HasUnreapedChild();

// Writes an executable shell script; gives its path.
std::filesystem::path WriteScript(const std::filesystem::path& dir, const std::string& name,
                                  const std::string& body);

// Answers the key's input boxes as a user would, in the order they open, and notes what it saw.
class ModalDriver : public QObject {
 public:
  // The n-th box gets the n-th text and OK (Cancel where a text is missing), once `release(n)`
  // allows it; without `release`, at once. With `cancel_wait`, Cancel in the wait box.
  explicit ModalDriver(std::vector<std::optional<QString>> texts,
                       std::function<bool(int)> release = {}, bool cancel_wait = false);
  explicit ModalDriver(std::optional<QString> text) : ModalDriver(std::vector{std::move(text)}) {}

  int input_boxes = 0;
  int accepted = 0;           // boxes the driver closed
  int closed_by_the_key = 0;  // boxes that closed while the driver still held them
  bool saw_progress = false;
  QString caption;
  QString prompt;
  int max_length = 0;
  QString accepted_text;

 private:
  void Tick();

  std::vector<std::optional<QString>> texts_;
  std::function<bool(int)> release_;
  bool cancel_wait_;
  std::vector<QPointer<QInputDialog>> held_;
  QTimer timer_;
};

}  // namespace zerdan::bridge::testing
