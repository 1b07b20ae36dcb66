/*
 * Turns the calculator window's key presses into Reactions: each method takes the current display
 * text and gives a message box to show, a new display text, both or neither. The calculator keeps
 * three pieces of state between presses: the memory text, the first operand and the pending
 * operation code. Operation sets the operand and operation; Equals reads them together with the
 * second operand. Failures are caught and reported as message boxes instead of being thrown,
 * except a digit or operation code outside its range, which throws. Formula hands the display to
 * the injected evaluator, and Spreadsheet formats the answer of a spreadsheet press.
 */
#include "engine/calculator.h"

#include <stdexcept>

#include "engine/convert.h"
#include "engine/errors.h"
#include "engine/fenv.h"
#include "engine/operations.h"

namespace zerdan {

namespace {

const Message kEqualsError{"Недопустимая операция!", "Ошибка в расчёте", MessageIcon::Error};
const Message kFormulaError{"Неправильное выражение!", "Ошибка в расчёте", MessageIcon::Error};
const Message kSpreadsheetError{"Введите правильное выражение!", "Ошибка", MessageIcon::Error};
const Message kDigitError{"Что-то не то!", "Ошибка", MessageIcon::Error};

// Line breaks are LF then CR, the way this box has always been written. The program has no web
// site or mail address of its own, so those two lines are left out rather than made up.
const Message kAbout{
    "Программа Zerdan 3.0\n\r"
    "Автор программы: команда Zerdan.\n\r"
    "Дата выпуска: 14.08.2003.",
    "О программе", MessageIcon::Information};

Reaction Show(std::string text) { return Reaction{std::nullopt, std::move(text)}; }

}  // namespace

Message StandardErrorBox(std::string_view failure_message) {
  std::string text(failure_message);
  // Adds a period only when the last byte is above '.'. For example, "no link to the office" gains
  // one, while text ending in '.', '!' or ')' stays as it is. A final UTF-8 letter's byte is above
  // '.', so it gains one too.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return Message{std::move(text), std::string(kApplicationTitle), MessageIcon::Error, true};
}

Calculator::Calculator(FormulaEvaluator formula) : formula_(std::move(formula)) {}

Reaction Calculator::Digit(std::string_view display, char digit) {
  // Any character other than '0' to '9' is a caller error and throws rather than showing.
  if (digit < '0' || digit > '9') throw std::invalid_argument("not a digit key");
  try {
    std::string text(display);
    text += digit;
    return Show(std::move(text));
  } catch (...) {
    return Reaction{kDigitError, std::nullopt};
  }
}

Reaction Calculator::Comma(std::string_view display) { return Show(std::string(display) + ','); }

Reaction Calculator::Negate(std::string_view display) {
  fp::Environment env;
  try {
    // Text that does not parse as a number gives the standard error box with the parse message and
    // leaves the display as it was.
    return Show(TextOfValue(-ValueOfText(display)));
  } catch (const Exception& e) {
    return Reaction{StandardErrorBox(e.Message()), std::nullopt};
  }
}

Reaction Calculator::Clear(std::string_view) { return Show(std::string()); }

Reaction Calculator::Memory(std::string_view display) {
  // Stored verbatim and recalled without parsing.
  memory_text_ = display;
  return Reaction{};
}

Reaction Calculator::MemoryRecall(std::string_view) { return Show(memory_text_); }

Reaction Calculator::Operation(std::string_view display, int code) {
  // Codes run from 1 to kOperationCount, because 0 means no pending operation in Equals.
  if (code < 1 || code > kOperationCount) throw std::out_of_range("not an operation key");
  fp::Environment env;
  try {
    // If the display does not parse, the earlier operand and pending operation stay as they were.
    operand1_ = ValueOfText(display);
  } catch (const Exception& e) {
    return Reaction{StandardErrorBox(e.Message()), std::nullopt};
  }
  pending_operation_ = static_cast<std::uint8_t>(code);
  return Show(std::string());
}

Reaction Calculator::Equals(std::string_view display) {
  fp::Environment env;
  try {
    operand2_ = ValueOfText(display);
    // The pending operation is never reset, so "=" repeats it with the old first operand. After 2
    // + 3 = shows 5, pressing = again computes 2 + 5 and shows 7.
    if (pending_operation_ == 0) return Reaction{};
    const std::optional<Number> result =
        EvaluateOperation(pending_operation_, operand1_, operand2_);
    // An empty result leaves the display unchanged.
    if (!result) return Reaction{};
    return Show(TextOfValue(*result));
  } catch (...) {
    // Every failure of "=" ends the same way: the report, then an empty display.
    return Reaction{kEqualsError, std::string()};
  }
}

Reaction Calculator::Formula(std::string_view display) {
  try {
    fp::Environment env;
    // A missing evaluator is reported with the formula error box, like any other failure.
    if (!formula_) throw std::logic_error("no formula evaluator");
    return Show(TextOfValue(formula_(display)));
  } catch (...) {
    return Reaction{kFormulaError, std::nullopt};
  }
}

Reaction Calculator::Spreadsheet(std::optional<Number> answer) {
  // No answer means the press failed, so the user is asked for a correct expression.
  if (!answer) return Reaction{kSpreadsheetError, std::nullopt};
  return Show(TextOfValue(*answer));
}

Reaction Calculator::About() const { return Reaction{kAbout, std::nullopt}; }

}  // namespace zerdan
