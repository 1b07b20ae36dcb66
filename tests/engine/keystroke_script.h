#pragma once

// Plays a script of key presses on a Calculator the way the window does: each key gets the
// current display text, then its message (if any) is recorded and its new display text (if any)
// replaces the display.
//
// A script is a list of tokens separated by blanks:
//   0 ... 9          a digit key; a longer run of digits presses each digit in turn ("100")
//   ,  +/-  C  M  M+  =  About
//   + - * / sqr ...  the operation key with that caption
//   ‹text›           the user types: the display becomes text (which may hold blanks)

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/calculator.h"
#include "engine/operations.h"

namespace zerdan {

inline void PrintTo(const Message& m, std::ostream* os) {
  *os << (m.standard_error_box ? "standard box" : "box") << " [" << m.caption << "] \"" << m.text
      << "\"" << (m.icon == MessageIcon::Error ? " (error)" : " (information)");
}

}  // namespace zerdan

namespace zerdan::testing {

struct ScriptOutcome {
  std::string display;
  std::vector<Message> messages;
};

inline constexpr std::string_view kTypedOpen = "‹";
inline constexpr std::string_view kTypedClose = "›";

inline int OperationCodeOf(std::string_view caption) {
  for (int code = 1; code <= kOperationCount; ++code) {
    if (OperationCaption(code) == caption) return code;
  }
  return 0;
}

inline bool AllDigits(std::string_view token) {
  if (token.empty()) return false;
  for (char c : token) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

inline void Apply(const Reaction& reaction, ScriptOutcome& outcome) {
  if (reaction.message) outcome.messages.push_back(*reaction.message);
  if (reaction.display) outcome.display = *reaction.display;
}

inline void PressKey(Calculator& calculator, std::string_view key, ScriptOutcome& outcome) {
  const std::string& d = outcome.display;
  if (AllDigits(key)) {
    for (char digit : key) Apply(calculator.Digit(outcome.display, digit), outcome);
  } else if (key == ",") {
    Apply(calculator.Comma(d), outcome);
  } else if (key == "+/-") {
    Apply(calculator.Negate(d), outcome);
  } else if (key == "C") {
    Apply(calculator.Clear(d), outcome);
  } else if (key == "M") {
    Apply(calculator.Memory(d), outcome);
  } else if (key == "M+") {
    Apply(calculator.MemoryRecall(d), outcome);
  } else if (key == "=") {
    Apply(calculator.Equals(d), outcome);
  } else if (key == "About") {
    Apply(calculator.About(), outcome);
  } else if (int code = OperationCodeOf(key)) {
    Apply(calculator.Operation(d, code), outcome);
  } else {
    ADD_FAILURE() << "unknown key in script: " << key;
  }
}

// Plays `script` on `calculator`, starting from the display text `display`.
inline ScriptOutcome RunScript(Calculator& calculator, std::string_view script,
                               std::string display = {}) {
  ScriptOutcome outcome{std::move(display), {}};
  std::size_t i = 0;
  while (i < script.size()) {
    if (script[i] == ' ') {
      ++i;
      continue;
    }
    if (script.substr(i).starts_with(kTypedOpen)) {
      const std::size_t start = i + kTypedOpen.size();
      const std::size_t end = script.find(kTypedClose, start);
      if (end == std::string_view::npos) {
        ADD_FAILURE() << "unclosed typed text in script: " << script;
        break;
      }
      outcome.display = std::string(script.substr(start, end - start));
      i = end + kTypedClose.size();
      continue;
    }
    std::size_t end = script.find(' ', i);
    if (end == std::string_view::npos) end = script.size();
    PressKey(calculator, script.substr(i, end - i), outcome);
    i = end;
  }
  return outcome;
}

}  // namespace zerdan::testing
