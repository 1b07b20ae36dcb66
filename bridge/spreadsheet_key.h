#pragma once

// The spreadsheet key's own work, behind an interface so the window can be tested with a fake.

#include <memory>
#include <optional>

#include "engine/number.h"

class QWidget;

namespace zerdan::bridge {

class SpreadsheetKey {
 public:
  virtual ~SpreadsheetKey() = default;
  // Runs one whole press (find or start the office, ask for the expression with an input box
  // owned by `owner`, evaluate, quit, release) and gives the value, or nothing on any failure.
  // A failure while ending the use of the office is thrown, for the standard error box.
  virtual std::optional<Number> Press(QWidget* owner) = 0;
};

// The real key, on a private LibreOffice Calc.
std::unique_ptr<SpreadsheetKey> MakeOfficeSpreadsheetKey();

}  // namespace zerdan::bridge
