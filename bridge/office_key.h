#pragma once

// The spreadsheet key on a private LibreOffice Calc.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/office_link.h"
#include "bridge/spreadsheet_key.h"

namespace zerdan::bridge {

// Moments of a press at which the tests inject faults into the office.
enum class PressMoment {
  Starting,    // the office has just been started
  Linked,      // the input box is open and the link to the office is made
  Evaluating,  // the evaluation is about to be asked for
  Quitting,    // the office is about to be asked to quit
  Exiting,     // the office has agreed to quit and is ending
};

struct OfficeKeySettings {
  // The office to start (soffice.bin, started without a shell) and the program folder whose
  // fundamentalrc the client module bootstraps from.
  std::string office_program;
  std::string office_dir;
  // Where to look for the client module, in order; the first that loads is used.
  std::vector<std::string> module_paths;
  // Empty: every press starts its own office on a fresh unguessable pipe. A name: an office of
  // this user that already serves that pipe is used, else one is started to serve it.
  std::string pipe_name;
  // Where the offices' private folders go (the system's temporary folder when empty).
  std::filesystem::path temp_root;
  // The cache folder that holds the program's folder with the prepared copy of the office's
  // start-up state ($XDG_CACHE_HOME, else ~/.cache, when empty).
  std::filesystem::path cache_root;
  // The office's home in its private folder too, not only its caches and settings.
  bool private_home = false;
  // Bounds on the waits other than the evaluation's (that one ends only by the user's Cancel):
  // the office's boot up to a link, the link to an office found running, its answer to the
  // request to quit, and its exit after that. A preparation of the copy is bounded by their sum.
  std::chrono::milliseconds start_limit{45000};
  std::chrono::milliseconds link_limit{15000};
  std::chrono::milliseconds quit_limit{15000};
  std::chrono::milliseconds exit_limit{10000};
  // Called at each moment with the office's process id.
  std::function<void(PressMoment, pid_t)> at_moment;
};

// The installed office, the module next to the executable or in the library folder beside it.
OfficeKeySettings DefaultOfficeKeySettings();

std::unique_ptr<SpreadsheetKey> MakeOfficeSpreadsheetKey(OfficeKeySettings settings);

// Loads the client module (once per path for the process) and gives its client, or null.
OfficeClient* LoadOfficeClient(const std::vector<std::string>& module_paths,
                               const std::string& office_dir);

}  // namespace zerdan::bridge
