#pragma once

// The spreadsheet key's own work, behind an interface so the window can be tested with a fake.

#include <memory>
#include <optional>
#include <string>

#include "engine/errors.h"
#include "engine/number.h"

class QWidget;

namespace zerdan::bridge {

// The office could not be ended after the press had its outcome: the window shows that outcome
// first (the answer, or the failure message when there is none), then this failure in the
// standard error box.
class ESpreadsheetEndFailure : public Exception {
 public:
  ESpreadsheetEndFailure(std::optional<Number> answer, std::string message)
      : Exception(std::move(message)), answer_(answer) {}
  const std::optional<Number>& Answer() const noexcept { return answer_; }

 private:
  std::optional<Number> answer_;
};

class SpreadsheetKey {
 public:
  virtual ~SpreadsheetKey() = default;
  // Runs one whole press (start the office, ask for the expression with an input box owned by
  // `owner`, evaluate, quit, release) and gives the value, or nothing on any failure. An office
  // that cannot be ended is thrown as ESpreadsheetEndFailure, which carries the press's outcome.
  virtual std::optional<Number> Press(QWidget* owner) = 0;
  // The program is ending (from the window's thread, within a press too): a press under way
  // ends at once without an outcome, every office the key started ends now with its private
  // folder and pipes (one that hangs is killed, not waited for), and later presses do nothing.
  virtual void EndNow() {}
};

// The real key, on a private LibreOffice Calc.
std::unique_ptr<SpreadsheetKey> MakeOfficeSpreadsheetKey();

}  // namespace zerdan::bridge
