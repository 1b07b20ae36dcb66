#pragma once

// The calculator's state and key logic. The window forwards each key with the display's current
// text and applies the Reaction that comes back; nothing else decides what a key does.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/number.h"

namespace zerdan {

enum class MessageIcon { Error, Information };

// A modal message box with a single OK button.
struct Message {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::Error;
  // True for the application's standard error box (a failure no handler guarded).
  bool standard_error_box = false;

  friend bool operator==(const Message&, const Message&) = default;
};

// What the window must do after a key: first show the message, if any; once it is closed,
// replace the display text, if a new one is given.
struct Reaction {
  std::optional<Message> message;
  std::optional<std::string> display;

  friend bool operator==(const Reaction&, const Reaction&) = default;
};

inline constexpr std::string_view kApplicationTitle = "Zerdan 3.0";

// The standard error box for a failure's message: a full stop is appended when the message is not
// empty and its last byte sorts after ".".
Message StandardErrorBox(std::string_view failure_message);

class Calculator {
 public:
  // Evaluates the formula key's text; throws on any failure.
  using FormulaEvaluator = std::function<Number(std::string_view)>;

  explicit Calculator(FormulaEvaluator formula = {});

  Reaction Digit(std::string_view display, char digit);    // "0" ... "9"
  Reaction Comma(std::string_view display);                // ","
  Reaction Negate(std::string_view display);               // "+/-"
  Reaction Clear(std::string_view display);                // "C"
  Reaction Memory(std::string_view display);               // "M"
  Reaction MemoryRecall(std::string_view display);         // "M+"
  Reaction Operation(std::string_view display, int code);  // the 36 operation keys, code 1 ... 36
  Reaction Equals(std::string_view display);               // "="
  Reaction Formula(std::string_view display);              // "pars"
  // "Excel": the value the spreadsheet answered, or nothing when any step of the press failed.
  Reaction Spreadsheet(std::optional<Number> answer);
  Reaction About() const;  // "About"

  Number Operand1() const { return operand1_; }
  Number Operand2() const { return operand2_; }
  std::uint8_t PendingOperation() const { return pending_operation_; }
  const std::string& MemoryText() const { return memory_text_; }

 private:
  FormulaEvaluator formula_;
  Number operand2_ = 0;
  Number operand1_ = 0;
  std::uint8_t pending_operation_ = 0;
  std::string memory_text_;
};

}  // namespace zerdan
