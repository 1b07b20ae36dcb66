#include "parser/parser.h"

#include <locale.h>

#include <cerrno>
#include <cfenv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "engine/decimal_separator.h"
#include "engine/fenv.h"
#include "engine/operations.h"
#include "engine/pow10_table.h"

namespace zerdan {

std::unique_ptr<UserFunctionList> UserFunctions;

namespace {

using fp::Checked;
using fp::Pin;

// 2^63: the first magnitude outside the signed 64-bit range, and where the sine and cosine
// give up.
constexpr Number kTwoTo63 = 0x8000000000000000p0L;

// 10^0 ... 10^27, every one exact in 64 bits: the conversions' own table.
using detail::kSmallPow10;

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }
inline char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// What may follow a number or a constant.
inline bool IsDelimiter(char c) {
  if (static_cast<unsigned char>(c) <= 32) return true;
  switch (c) {
    case ')':
    case '*':
    case '+':
    case '-':
    case '/':
    case '^':
      return true;
    default:
      return false;
  }
}

// What may follow an expression.
inline bool IsTerminator(char c) {
  switch (c) {
    case '\0':
    case ')':
    case ',':
    case '<':
    case '=':
    case '>':
      return true;
    default:
      return false;
  }
}

inline bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Steps of "+", "-" and "*": the operands are pinned so that nothing is computed ahead of the
// previous step's flag test, and the flags are tested before anything else happens.
inline Number Add(Number a, Number b) { return Checked(Pin(a) + Pin(b)); }
inline Number Subtract(Number a, Number b) { return Checked(Pin(a) - Pin(b)); }
inline Number Multiply(Number a, Number b) { return Checked(Pin(a) * Pin(b)); }
inline Number Divide(Number a, Number b) { return Checked(Pin(a) / Pin(b)); }

// A trapped condition raised inside a built-in function: it leaves as the function's failure.
inline Number FunctionResult(Number v) {
  v = Pin(v);
  if (fp::RaisedFlags() & fp::kTrapped) {
    fp::ClearFlags();
    RaiseParserError(kParserErrorInvalidFloat);
  }
  return v;
}

// The bit pattern rounding or truncation goes through: what does not fit is an invalid operation.
inline std::int64_t ToInt64(Number integral) {
  if (!(integral >= -kTwoTo63 && integral < kTwoTo63)) RaiseParserError(kParserErrorInvalidFloat);
  return static_cast<std::int64_t>(integral);
}

Number Sine(Number a) { return std::fabs(a) >= kTwoTo63 ? 0.0L : std::sin(Pin(a)); }
Number Cosine(Number a) { return std::fabs(a) >= kTwoTo63 ? 0.0L : std::cos(Pin(a)); }

// arctan(a / sqrt(1 - a*a)) as the arcsine: |a| > 1 fails in the square root.
Number ArcSineQuotient(Number a) {
  const Number root = std::sqrt(Pin(1.0L - Pin(a) * a));
  return std::atan(Pin(a / root));
}

[[gnu::noinline]] Number ApplyFunction(int index, Number a) {
  a = Pin(a);
  switch (index) {
    case 0:
      return FunctionResult(std::atan(a));
    case 1:
      return FunctionResult(Cosine(a));
    case 2:
      return FunctionResult(Sine(a));
    case 3: {
      const Number s = Sine(a);
      const Number c = Cosine(a);
      if (c == 0) RaiseParserError(kParserErrorDivideByZero);
      return FunctionResult(Pin(s) / Pin(c));
    }
    case 4:
      return std::fabs(a);
    case 5:
      return FunctionResult(std::exp(a));
    case 6:
      if (!(a > 0)) RaiseParserError(kParserErrorInvalidFloat);
      return FunctionResult(std::log(a));
    case 7:
      if (!(a > 0)) RaiseParserError(kParserErrorInvalidFloat);
      return FunctionResult(Pin(std::log(a)) / Pin(std::log(10.0L)));
    case 8:
      if (a < 0) RaiseParserError(kParserErrorInvalidFloat);
      return FunctionResult(std::sqrt(a));
    case 9:
      return FunctionResult(a * a);
    case 10:
    case 13:  // halves go to the even neighbour, as the rounding mode does
      return static_cast<Number>(ToInt64(std::nearbyint(a)));
    case 11:
      return FunctionResult(a - std::trunc(a));
    case 12:
      return static_cast<Number>(ToInt64(std::trunc(a)));
    case 14:
      if (a == 1) return kHalfPiValue;
      if (a == -1) return -kHalfPiValue;  // the quotient below would divide by zero
      return FunctionResult(ArcSineQuotient(a));
    case 15:
      if (a == 1) return 0.0L;
      if (a == -1) return kPiValue;
      return FunctionResult(kHalfPiValue - Pin(ArcSineQuotient(a)));
    case 16:
      if (a > 0) return 1.0L;
      if (a < 0) return -1.0L;
      return a;
    case 17:
      return static_cast<Number>(~ToInt64(std::trunc(a)));
    default:
      RaiseParserError(kParserErrorSyntax);
  }
}

bool SameNameIgnoringCase(std::string_view text, std::string_view name) {
  if (text.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (Upper(text[i]) != Upper(name[i])) return false;
  }
  return true;
}

// Decimal text beyond what one exact multiplication can convert: the C library's reading is
// correctly rounded. The text is already known to be well formed, with "." as its point.
bool ConvertLongDecimal(const std::string& text, Number& value) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  if (c_locale == nullptr) return false;
  const int saved_errno = errno;
  errno = 0;
  char* end = nullptr;
  const Number v = strtold_l(text.c_str(), &end, c_locale);
  const bool overflow = errno == ERANGE && std::isinf(v);
  errno = saved_errno;
  fp::ClearFlags();  // the reading raises its own underflow, overflow and inexact flags
  if (overflow || end != text.c_str() + text.size()) return false;
  value = v;
  return true;
}

// Not guarded: what goes wrong in a user function leaves as a floating-point condition.
[[gnu::noinline]] Number CallUserFunction(int index, Number a) {
  // A copy: the function may change the list while it runs.
  const std::function<Number(Number)> function =
      (*UserFunctions)[static_cast<std::size_t>(index)].function;
  return Checked(function(Pin(a)));
}

}  // namespace

void RaiseParserError(std::string_view message) { throw EMathParserError(std::string(message)); }

void AddUserFunction(std::string name, std::function<Number(Number)> function) {
  if (!UserFunctions) UserFunctions = std::make_unique<UserFunctionList>();
  for (UserFunction& entry : *UserFunctions) {
    if (SameNameIgnoringCase(entry.name, name)) {
      entry.function = std::move(function);
      return;
    }
  }
  UserFunctions->push_back({std::move(name), std::move(function)});
}

bool RemoveUserFunction(std::string_view name) {
  if (!UserFunctions) return false;
  auto& list = *UserFunctions;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (SameNameIgnoringCase(it->name, name)) {
      list.erase(it);
      if (list.empty()) UserFunctions.reset();
      return true;
    }
  }
  return false;
}

Number ParserIntPower(Number x, std::int32_t n) {
  if (n == 0) return 1.0L;
  // The magnitude as unsigned, so that the most negative n needs no special case.
  std::uint32_t bits = n < 0 ? 0U - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
  Number result = 1.0L;
  for (;;) {
    if (bits & 1U) result = Multiply(result, x);
    bits >>= 1;
    if (bits == 0) break;
    x = Multiply(x,
                 x);  // only between bits: a square after the last one could overflow for nothing
  }
  if (n < 0) result = Divide(1.0L, result);
  return result;
}

Number ParserPower(Number base, Number exponent) {
  if (exponent == 0) return 1.0L;
  if (base == 0 && exponent > 0) return 0.0L;
  if (exponent == std::trunc(exponent) && std::fabs(exponent) <= 2147483647.0L) {
    return ParserIntPower(base, static_cast<std::int32_t>(exponent));
  }
  const Number log_base = Checked(std::log(Pin(base)));
  return Checked(std::exp(Multiply(exponent, log_base)));
}

char TMathParser::CharAt(std::int64_t position) const noexcept {
  const std::uint64_t index = static_cast<std::uint64_t>(position - 1);
  return index < formula_text_.size() ? formula_text_[index] : '\0';
}

char TMathParser::CurrentChar() const noexcept { return CharAt(position_); }

void TMathParser::Begin(std::string normalised_text) {
  formula_text_ = std::move(normalised_text);
  position_ = 1;
}

Number TMathParser::Compute(std::string_view formula) {
  formula_text_.clear();
  position_ = 0;
  nesting_ = 0;

  // One spare byte in front for the "0" of a leading sign, one behind for the end marker.
  std::string text(formula.size() + 2, '\0');
  std::size_t length = 1;
  std::int64_t open = 0;
  for (const char c : formula) {
    if (c == '(') ++open;
    if (c == ')') --open;
    if (static_cast<unsigned char>(c) > 32) text[length++] = Upper(c);
  }
  if (open != 0) RaiseParserError(kParserErrorNoCramp);
  if (length + 1 > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    RaiseParserError(kParserErrorSyntax);  // beyond what a 32-bit position can address
  }
  std::size_t first = 1;
  if (length > 1 && (text[1] == '+' || text[1] == '-')) {
    text[0] = '0';  // a leading sign adds to or subtracts from 0
    first = 0;
  }
  text[length] = '\0';
  text.resize(length + 1);
  if (first != 0) text.erase(0, 1);
  Begin(std::move(text));

  fp::Environment environment;
  return ParseExpression();
}

// The three parse levels recurse once per bracket, so they keep their frames small: nothing
// whose address is taken and no cleanup lives in them, and the scans and the function calls,
// which never recurse, run in frames of their own. After a failure the parse is abandoned, and
// Compute resets the nesting count before the next one.

Number TMathParser::ParseExpression() {
  // The top level plus kMaxNesting brackets.
  if (++nesting_ > kMaxNesting + 1) RaiseParserError(kParserErrorSyntax);

  Number v = ParseTerm();
  for (;;) {
    const char c = CurrentChar();
    if (c == '+') {
      Advance();
      v = Add(v, ParseTerm());
    } else if (c == '-') {
      Advance();
      v = Subtract(v, ParseTerm());
    } else {
      break;
    }
  }
  if (!IsTerminator(CurrentChar())) RaiseParserError(kParserErrorSyntax);
  --nesting_;
  return v;
}

Number TMathParser::ParseTerm() {
  Number v = ParseFactor();
  for (;;) {
    const char c = CurrentChar();
    if (c == '*') {
      Advance();
      v = Multiply(v, ParseFactor());
    } else if (c == '^') {
      Advance();
      v = ParserPower(v, ParseFactor());
    } else if (c == '/') {
      Advance();
      // Whatever goes wrong with the divisor or the quotient is reported as a division by zero.
      try {
        const Number d = ParseFactor();
        v = Divide(v, d);
      } catch (...) {
        fp::ClearFlags();
        RaiseParserError(kParserErrorDivideByZero);
      }
    } else {
      return v;
    }
  }
}

TMathParser::Operand TMathParser::ScanOperand() {
  Operand operand;
  if (ScanNumber(operand.value) || ScanConstant(operand.value)) {
    operand.kind = Operand::Kind::Value;
  } else if (ScanUserFunction(operand.index)) {
    operand.kind = Operand::Kind::UserFunction;
  } else if (ScanFunction(operand.index)) {
    operand.kind = Operand::Kind::Function;
  }
  return operand;
}

Number TMathParser::ParseFactor() {
  if (CurrentChar() == '(') {
    Advance();
    const Number v = ParseExpression();
    if (CurrentChar() != ')') RaiseParserError(kParserErrorNoCramp);
    Advance();
    return v;
  }
  const Operand operand = ScanOperand();
  Number v;
  switch (operand.kind) {
    case Operand::Kind::Value:
      return operand.value;
    case Operand::Kind::UserFunction:
      Advance();
      v = CallUserFunction(operand.index, ParseExpression());
      break;
    case Operand::Kind::Function:
      Advance();
      v = ApplyFunction(operand.index, ParseExpression());
      break;
    default:
      RaiseParserError(kParserErrorSyntax);
  }
  if (CurrentChar() != ')') RaiseParserError(kParserErrorNoCramp);
  Advance();
  return v;
}

bool TMathParser::ScanNumber(Number& value) {
  const std::int32_t start = position_;
  const bool ok = CurrentChar() == '$' ? ScanHexadecimal(value) : ScanDecimal(value);
  if (ok && IsDelimiter(CurrentChar())) return true;
  value = 0;
  position_ = start;
  return false;
}

bool TMathParser::ScanHexadecimal(Number& value) {
  Advance();  // "$"
  std::uint32_t pattern = 0;
  int digits = 0;
  for (char c = CurrentChar(); IsHexDigit(c); c = CurrentChar()) {
    pattern = (pattern << 4) | static_cast<std::uint32_t>(IsDigit(c) ? c - '0' : c - 'A' + 10);
    ++digits;
    Advance();
  }
  if (digits < 1 || digits > 8) return false;
  value = static_cast<std::int32_t>(pattern);  // two's complement: eight F digits are -1
  return true;
}

// A decimal literal: [sign] (digits [point digits] | point digits) ["E" [sign] digits], where a
// point is "." or the decimal separator. Reading takes every point, digit and "E" in a row (and
// one sign after each "E"); what it took must then have that form.
bool TMathParser::ScanDecimal(Number& value) {
  const std::int32_t start = position_;
  const char separator = DecimalSeparator();
  // The end marker and blanks can never be points (the marker ends every loop).
  const char other_point = static_cast<unsigned char>(separator) > 32 ? separator : '.';
  const auto is_point = [other_point](char c) { return c == '.' || c == other_point; };

  char c = CurrentChar();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    Advance();
  } else if (!IsDigit(c) && !is_point(c)) {
    return false;
  }

  bool well_formed = true;
  bool mantissa = false;  // a digit or point read before any "E"
  bool point = false;
  bool exponent_mark = false;
  bool exponent_negative = false;
  int exponent_digits = 0;
  std::int64_t exponent = 0;

  // Up to 19 significant digits, exact in 64 bits, and the power of ten they are to be scaled by.
  std::uint64_t significand = 0;
  int significant_digits = 0;
  std::int64_t scale = 0;
  bool dropped_nonzero = false;

  for (c = CurrentChar();; c = CurrentChar()) {
    if (is_point(c)) {
      if (point || exponent_mark) well_formed = false;
      point = true;
      mantissa = true;
      Advance();
    } else if (IsDigit(c)) {
      const int d = c - '0';
      if (exponent_mark) {
        if (exponent < 1000000000) exponent = exponent * 10 + d;
        ++exponent_digits;
      } else {
        mantissa = true;
        if (significand == 0 && d == 0) {
          if (point) --scale;  // a leading zero
        } else if (significant_digits < 19) {
          significand = significand * 10 + static_cast<std::uint64_t>(d);
          ++significant_digits;
          if (point) --scale;
        } else {
          if (!point) ++scale;
          if (d != 0) dropped_nonzero = true;
        }
      }
      Advance();
    } else if (c == 'E') {
      if (exponent_mark || !mantissa) well_formed = false;
      exponent_mark = true;
      Advance();
      c = CurrentChar();
      if (c == '+' || c == '-') {
        exponent_negative = c == '-';
        Advance();
      }
    } else {
      break;
    }
  }
  if (!well_formed || !mantissa || (exponent_mark && exponent_digits == 0)) return false;

  scale += exponent_negative ? -exponent : exponent;
  Number v;
  if (significand == 0) {
    v = 0;
  } else if (!dropped_nonzero && scale >= -27 && scale <= 27) {
    // One rounding of exact operands: correctly rounded.
    v = static_cast<Number>(significand);
    v = scale >= 0 ? Pin(v * kSmallPow10[scale]) : Pin(v / kSmallPow10[-scale]);
  } else {
    std::string text;
    text.reserve(static_cast<std::size_t>(position_ - start) + 1);
    for (std::int32_t i = start; i < position_; ++i) {
      const char t = CharAt(i);
      text.push_back(is_point(t) ? '.' : t);
    }
    if (!ConvertLongDecimal(text, v)) return false;
    v = std::fabs(v);
  }
  value = negative ? -v : v;
  return true;
}

bool TMathParser::ScanConstant(Number& value) {
  const char c = CurrentChar();
  if (c == 'E' && IsDelimiter(CharAt(std::int64_t{position_} + 1))) {
    value = Checked(std::exp(Pin(1.0L)));
    Advance();
    return true;
  }
  if (c == 'P' && CharAt(std::int64_t{position_} + 1) == 'I' &&
      IsDelimiter(CharAt(std::int64_t{position_} + 2))) {
    value = kPiValue;
    Advance();
    Advance();
    return true;
  }
  return false;
}

bool TMathParser::ScanFunction(int& index) {
  index = -1;
  if (!IsNameStart(CurrentChar())) return false;
  for (std::size_t i = 0; i < kParserFunctionNames.size(); ++i) {
    const std::string_view name = kParserFunctionNames[i];
    std::size_t k = 0;
    // The end marker matches no name character, so this never reads past it.
    while (k < name.size() && Upper(CharAt(std::int64_t{position_} + std::int64_t(k))) == name[k])
      ++k;
    if (k == name.size() && CharAt(std::int64_t{position_} + std::int64_t(k)) == '(') {
      position_ += static_cast<std::int32_t>(name.size());
      index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

bool TMathParser::ScanUserFunction(int& index) {
  index = -1;
  if (!UserFunctions || !IsNameStart(CurrentChar())) return false;
  const UserFunctionList& list = *UserFunctions;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i].function) continue;
    const std::string_view name = list[i].name;
    std::size_t k = 0;
    while (k < name.size() && name[k] != '\0' &&
           Upper(CharAt(std::int64_t{position_} + std::int64_t(k))) == Upper(name[k])) {
      ++k;
    }
    if (!name.empty() && k == name.size() &&
        CharAt(std::int64_t{position_} + std::int64_t(k)) == '(') {
      position_ += static_cast<std::int32_t>(name.size());
      index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

Number EvaluateFormula(std::string_view formula) {
  TMathParser parser;
  return parser.Compute(formula);
}

}  // namespace zerdan
