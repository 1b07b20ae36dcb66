#pragma once

// The spreadsheet key on a private LibreOffice Calc.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/office_link.h"
#include "bridge/spreadsheet_key.h"

namespace zerdan::bridge {

struct OfficeKeySettings {
  // The office to start (soffice.bin, started without a shell) and the program folder whose
  // fundamentalrc the client module bootstraps from.
  std::string office_program;
  std::string office_dir;
  // Where to look for the client module, in order; the first that loads is used.
  std::vector<std::string> module_paths;
  // The pipe our office serves; the system makes it private to the user.
  std::string pipe_name = "zerdan-calc";
  // Where the office's temporary profile goes.
  std::filesystem::path temp_root;
  // Bounds on every wait: the office's boot up to a link, one call, its exit after quitting.
  std::chrono::milliseconds start_limit{45000};
  std::chrono::milliseconds call_limit{15000};
  std::chrono::milliseconds exit_limit{10000};
  // Runs between the evaluation and the request to quit (tests use it to kill the office).
  std::function<void()> after_evaluate;
};

// The installed office, the module next to the executable or in the library folder beside it.
OfficeKeySettings DefaultOfficeKeySettings();

std::unique_ptr<SpreadsheetKey> MakeOfficeSpreadsheetKey(OfficeKeySettings settings);

// Loads the client module (once per path for the process) and gives its client, or null.
OfficeClient* LoadOfficeClient(const std::vector<std::string>& module_paths,
                               const std::string& office_dir);

}  // namespace zerdan::bridge
