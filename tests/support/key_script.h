#pragma once

// Keystroke scripts, the one syntax every key test is written in, and their player on a
// Calculator. Qt-free: the window tests drive the real window with the same reader.
//
// A script is a list of tokens separated by blanks:
//   0 ... 9          a digit key; a run of digits presses each digit in turn ("100")
//   ‹text›           the user types text, which may hold blanks
//   anything else    the key with that caption: ,  +/-  C  M  M+  =  pars  About  Excel  Exit,
//                    and the operation keys + - * / sqr ... ctgh
//
// The Calculator has no caret: there typed text replaces the display. The window types it at the
// caret, so window scripts type into an empty display or say where the caret is.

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

// One step of a script: a key to press, named by its caption, or a text the user types.
struct KeyStep {
  enum class Kind { Key, Typed } kind;
  std::string text;
};

inline constexpr std::string_view kTypedOpen = "‹";
inline constexpr std::string_view kTypedClose = "›";

inline bool IsDigitRun(std::string_view token) {
  if (token.empty()) return false;
  for (char c : token) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The steps of `script`, digit runs split into single digit keys; a failure of the calling test
// for typed text that is never closed.
inline std::vector<KeyStep> ReadKeyScript(std::string_view script) {
  std::vector<KeyStep> steps;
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
      steps.push_back({KeyStep::Kind::Typed, std::string(script.substr(start, end - start))});
      i = end + kTypedClose.size();
      continue;
    }
    std::size_t end = script.find(' ', i);
    if (end == std::string_view::npos) end = script.size();
    const std::string_view token = script.substr(i, end - i);
    if (IsDigitRun(token)) {
      for (char digit : token) steps.push_back({KeyStep::Kind::Key, std::string(1, digit)});
    } else {
      steps.push_back({KeyStep::Kind::Key, std::string(token)});
    }
    i = end;
  }
  return steps;
}

// What a script leaves behind on a Calculator: the display and every message shown, in order.
struct ScriptOutcome {
  std::string display;
  std::vector<Message> messages;
};

inline int OperationCodeOf(std::string_view caption) {
  for (int code = 1; code <= kOperationCount; ++code) {
    if (OperationCaption(code) == caption) return code;
  }
  return 0;
}

// Does what the window does with a key's reaction: records the message, replaces the display.
inline void Apply(const Reaction& reaction, ScriptOutcome& outcome) {
  if (reaction.message) outcome.messages.push_back(*reaction.message);
  if (reaction.display) outcome.display = *reaction.display;
}

inline void PressKey(Calculator& calculator, std::string_view key, ScriptOutcome& outcome) {
  const std::string& d = outcome.display;
  if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
    Apply(calculator.Digit(d, key[0]), outcome);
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
  } else if (key == "pars") {
    Apply(calculator.Formula(d), outcome);
  } else if (key == "About") {
    Apply(calculator.About(), outcome);
  } else if (int code = OperationCodeOf(key)) {
    Apply(calculator.Operation(d, code), outcome);
  } else {
    ADD_FAILURE() << "no such key on the calculator: " << key;
  }
}

// Plays `script` on `calculator`, starting from the display text `display`.
inline ScriptOutcome RunScript(Calculator& calculator, std::string_view script,
                               std::string display = {}) {
  ScriptOutcome outcome{std::move(display), {}};
  for (const KeyStep& step : ReadKeyScript(script)) {
    if (step.kind == KeyStep::Kind::Typed) {
      outcome.display = step.text;
    } else {
      PressKey(calculator, step.text, outcome);
    }
  }
  return outcome;
}

}  // namespace zerdan::testing
