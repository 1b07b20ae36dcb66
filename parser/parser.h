#pragma once

// The formula parser of the "pars" key: a recursive-descent reader that evaluates while it reads,
// straight from the normalised formula text, with no token stream and no tree.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/errors.h"
#include "engine/number.h"

namespace zerdan {

// A formula the parser cannot make sense of; carries one of the four texts below.
class EMathParserError : public Exception {
 public:
  using Exception::Exception;
};

inline constexpr std::string_view kParserErrorNoCramp = "Invalid condition (no cramp)";
inline constexpr std::string_view kParserErrorSyntax = "Syntax error";
inline constexpr std::string_view kParserErrorDivideByZero = "Divide by zero";
inline constexpr std::string_view kParserErrorInvalidFloat = "Invalid floating operation";

[[noreturn]] void RaiseParserError(std::string_view message);

// The names of the built-in functions of one argument, in the order of their table in parser.cpp;
// the position selects the function.
extern const std::array<std::string_view, 18> kParserFunctionNames;

// The formula's "^": the power rule of the "Xn" key, and its step for whole exponents. Unguarded,
// so failures leave as EInvalidOp, EZeroDivide or EOverflow. They expect to run inside an
// fp::Environment.
Number ParserPower(Number base, Number exponent);
Number ParserIntPower(Number x, std::int32_t n);

// The extension point for functions of one argument beyond the built-in ones. Names compare
// without regard to letter case; an entry without a function is passed over. Looked up before the
// built-in table, in list order. Process-wide and unlocked: change it only while no formula is
// being evaluated.
struct UserFunction {
  std::string name;
  std::function<Number(Number)> function;
};
using UserFunctionList = std::vector<UserFunction>;

// Absent (null) until an entry is added, and absent again once the last one is removed.
extern std::unique_ptr<UserFunctionList> UserFunctions;

// Adds a function, or replaces the one of the same name in its place in the list.
void AddUserFunction(std::string name, std::function<Number(Number)> function);
// Removes the function of that name; false when there was none.
bool RemoveUserFunction(std::string_view name);

// The grammar, loosest level first. Every level is read left to right, and "^" binds no
// tighter than "*" and "/": 2^3^2 is 64 and 2*3^2 is 36. Before reading, blanks and control
// characters vanish (inside numbers and names too) and ASCII letters become upper case.
//
//   formula    = expression                    a leading "+" or "-" is read as "0+" or "0-"
//   expression = term {("+" | "-") term}       and then a terminator: the end, ")" "," "<" "=" ">"
//   term       = factor {("*" | "/" | "^") factor}
//   factor     = "(" expression ")"
//              | number | constant             followed by a delimiter: the end, ")" "*" "+" "-"
//                                              "/" "^"
//              | name "(" expression ")"       a user function first, then a built-in one
//   number     = decimal | hex
//   decimal    = [sign] {digit} [point {digit}] ["E" [sign] digit {digit}]
//                                              at least one digit or point before any "E"; "." is 0
//   point      = "." | the decimal separator
//   hex        = "$" hexdigit {hexdigit}       1 to 8 of 0-9 A-F, a two's-complement 32-bit
//                                              pattern: $FFFFFFFF is -1
//   constant   = "E" | "PI"
//   name       = one of the names of kParserFunctionNames or of UserFunctions; a name starts with
//                a letter or "_"
//
// A sign in operand position belongs to a decimal literal only: 2*-3 is -6, 2*-PI is an error.
// There is no implicit product. Brackets nest at most kMaxNesting deep.
class TMathParser {
 public:
  // How deeply brackets may nest. Each level costs a few stack frames, so an unbounded depth
  // would let a formula of "(((..." overflow the stack; deeper formulas are a syntax error.
  static constexpr int kMaxNesting = 10000;

  // Normalises the formula (drops blanks and control characters, upper-cases ASCII letters),
  // then evaluates it inside the program's floating-point environment.
  Number Compute(std::string_view formula);

  // 1-based index into FormulaText() of the character being read; 0 before the first formula.
  std::int32_t Position() const noexcept { return position_; }
  // The normalised formula followed by one end marker, the character 0.
  const std::string& FormulaText() const noexcept { return formula_text_; }
  // Starts reading an already normalised text, end marker included, at its first character.
  void Begin(std::string normalised_text);

  // The character at Position(); the end marker (0) anywhere outside the text.
  char CurrentChar() const noexcept;
  void Advance() noexcept { ++position_; }

  Number ParseExpression();
  Number ParseTerm();
  Number ParseFactor();

  // On failure these leave Position() where it was.
  bool ScanNumber(Number& value);
  bool ScanConstant(Number& value);
  bool ScanFunction(int& index);
  bool ScanUserFunction(int& index);

 private:
  // What a factor that is no bracket starts with.
  struct Operand {
    enum class Kind { None, Value, UserFunction, Function } kind = Kind::None;
    int index = -1;
    Number value = 0;
  };
  [[gnu::noinline]] Operand ScanOperand();

  char CharAt(std::int64_t position) const noexcept;
  struct DecimalLiteral;
  bool ScanDecimal(Number& value);
  bool ReadDecimal(DecimalLiteral& literal);
  static void AddSignificantDigit(DecimalLiteral& literal, int digit, bool after_point);
  bool ConvertDecimal(const DecimalLiteral& literal, std::int32_t start, Number& value) const;
  // The one lookup of a call: the first entry of `list` whose name (without regard to letter
  // case; an empty name never matches) stands at Position() followed by "("; moves onto the "(".
  template <typename List, typename NameOf>
  bool ScanCall(const List& list, NameOf name_of, int& index);
  bool ScanHexadecimal(Number& value);

  std::int32_t position_ = 0;
  std::string formula_text_;
  int nesting_ = 0;
};

// Evaluates one formula with a parser of its own; failures reach the caller unchanged.
Number EvaluateFormula(std::string_view formula);

}  // namespace zerdan
