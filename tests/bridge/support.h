#pragma once

// Helpers of the bridge tests: private folders and pipe names, a look at the process table, and a
// driver for the key's modal boxes.

#include <sys/types.h>

#include <QInputDialog>
#include <QObject>
#include <QString>
#include <QTimer>
#include <filesystem>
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

// Answers the key's input box as a user would, and notes what it saw.
class ModalDriver : public QObject {
 public:
  // `text` is typed and OK pressed; without it, Cancel. The box stays open for `dwell_ms`.
  explicit ModalDriver(std::optional<QString> text, int dwell_ms = 0);

  int input_boxes = 0;
  bool saw_progress = false;
  QString caption;
  QString prompt;
  int max_length = 0;
  QString accepted_text;

 private:
  void Tick();

  std::optional<QString> text_;
  int dwell_ms_;
  QTimer timer_;
};

}  // namespace zerdan::bridge::testing
