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

// "+", "-", "*" and "/": the operands are pinned so that nothing is computed ahead of the previous
// operation's flag test, and the flags are tested before anything else happens.
inline Number Add(Number a, Number b) { return Checked(Pin(a) + Pin(b)); }
inline Number Subtract(Number a, Number b) { return Checked(Pin(a) - Pin(b)); }
inline Number Multiply(Number a, Number b) { return Checked(Pin(a) * Pin(b)); }
inline Number Divide(Number a, Number b) { return Checked(Pin(a) / Pin(b)); }

// arctan(a / sqrt(1 - a*a)) as the arcsine: |a| > 1 fails in the square root.
Number ArcSineQuotient(Number a) {
  const Number root = std::sqrt(Pin(1.0L - Pin(a) * a));
  return std::atan(Pin(a / root));
}

Number ArcTangent(Number a) { return std::atan(a); }
Number Tangent(Number a) { return Pin(Sine(a)) / Pin(Cosine(a)); }
Number Absolute(Number a) { return std::fabs(a); }
Number Exponential(Number a) { return std::exp(a); }
Number NaturalLog(Number a) { return std::log(a); }
Number CommonLog(Number a) { return Pin(std::log(a)) / Pin(std::log(10.0L)); }
Number SquareRoot(Number a) { return std::sqrt(a); }
Number Square(Number a) { return a * a; }
// Halves go to the even neighbour, as the rounding mode does: INT is ROUND, not a truncation.
Number Round(Number a) { return static_cast<Number>(RoundToInt64(a)); }
Number Fraction(Number a) { return a - std::trunc(a); }
Number Truncate(Number a) { return static_cast<Number>(RoundToInt64(std::trunc(a))); }
// -1 is taken apart as well as 1: the quotient would divide by zero there.
Number ArcSine(Number a) {
  if (a == 1) return kHalfPiValue;
  if (a == -1) return -kHalfPiValue;
  return ArcSineQuotient(a);
}
Number ArcCosine(Number a) {
  if (a == 1) return 0.0L;
  if (a == -1) return kPiValue;
  return kHalfPiValue - Pin(ArcSineQuotient(a));
}
Number Sign(Number a) { return a > 0 ? 1.0L : a < 0 ? -1.0L : a; }
Number BitwiseNot(Number a) { return static_cast<Number>(~RoundToInt64(std::trunc(a))); }

bool CosineIsZero(Number a) { return Cosine(a) == 0; }
bool NotPositive(Number a) { return !(a > 0); }
bool Negative(Number a) { return a < 0; }

// A built-in function of one argument. `refuses` is the function's own test of its argument:
// when it holds, the function fails with `message` without computing. Whatever else goes wrong
// while it computes (a trapped condition) fails with kParserErrorInvalidFloat.
struct BuiltInFunction {
  std::string_view name;
  Number (*compute)(Number a);
  bool (*refuses)(Number a);
  std::string_view message;
};

// The position in this table is the function's index; names are upper case.
// clang-format off
constexpr BuiltInFunction kBuiltInFunctions[] = {
    {"ARCTAN", ArcTangent,  nullptr,      {}},
    {"COS",    Cosine,      nullptr,      {}},
    {"SIN",    Sine,        nullptr,      {}},
    {"TAN",    Tangent,     CosineIsZero, kParserErrorDivideByZero},
    {"ABS",    Absolute,    nullptr,      {}},
    {"EXP",    Exponential, nullptr,      {}},
    {"LN",     NaturalLog,  NotPositive,  kParserErrorInvalidFloat},
    {"LOG",    CommonLog,   NotPositive,  kParserErrorInvalidFloat},
    {"SQRT",   SquareRoot,  Negative,     kParserErrorInvalidFloat},
    {"SQR",    Square,      nullptr,      {}},
    {"INT",    Round,       nullptr,      {}},
    {"FRAC",   Fraction,    nullptr,      {}},
    {"TRUNC",  Truncate,    nullptr,      {}},
    {"ROUND",  Round,       nullptr,      {}},
    {"ARCSIN", ArcSine,     nullptr,      {}},
    {"ARCCOS", ArcCosine,   nullptr,      {}},
    {"SIGN",   Sign,        nullptr,      {}},
    {"NOT",    BitwiseNot,  nullptr,      {}},
};
// clang-format on

constexpr std::array<std::string_view, std::size(kBuiltInFunctions)> NamesOf(
    const BuiltInFunction (&functions)[std::size(kBuiltInFunctions)]) {
  std::array<std::string_view, std::size(kBuiltInFunctions)> names;
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = functions[i].name;
  return names;
}

// The guard of a built-in function: its own failure passes unchanged, and any floating-point
// condition on the way (the refusal test's own included) becomes the parser's.
[[gnu::noinline]] Number ApplyFunction(int index, Number a) {
  const BuiltInFunction& function = kBuiltInFunctions[index];
  a = Pin(a);
  try {
    if (function.refuses != nullptr && function.refuses(a)) RaiseParserError(function.message);
    return Checked(function.compute(a));
  } catch (const EMathError&) {
    RaiseParserError(kParserErrorInvalidFloat);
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

const std::array<std::string_view, 18> kParserFunctionNames = NamesOf(kBuiltInFunctions);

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

Number ParserIntPower(Number x, std::int32_t n) { return IntegerPower(x, n); }

Number ParserPower(Number base, Number exponent) { return Power(base, exponent); }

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

// What reading a decimal literal gathers for converting it.
struct TMathParser::DecimalLiteral {
  // The point besides "."; never the end marker or a blank, which end every reading.
  char other_point = '.';
  bool negative = false;
  // Up to 19 significant digits, exact in 64 bits, and the power of ten they are to be scaled by
  // (the exponent included).
  std::uint64_t significand = 0;
  int significant_digits = 0;
  std::int64_t scale = 0;
  bool dropped_nonzero = false;  // a nonzero digit beyond the 19th

  bool IsPoint(char c) const { return c == '.' || c == other_point; }
};

// A decimal literal: a sign, then every point, digit and "E" in a row (and one sign after each
// "E"); what was read must then have the form of the grammar above the parser.
bool TMathParser::ScanDecimal(Number& value) {
  const std::int32_t start = position_;
  DecimalLiteral literal;
  const char separator = DecimalSeparator();
  literal.other_point = static_cast<unsigned char>(separator) > 32 ? separator : '.';
  return ReadDecimal(literal) && ConvertDecimal(literal, start, value);
}

bool TMathParser::ReadDecimal(DecimalLiteral& literal) {
  char c = CurrentChar();
  if (c == '+' || c == '-') {
    literal.negative = c == '-';
    Advance();
  } else if (!IsDigit(c) && !literal.IsPoint(c)) {
    return false;
  }

  bool well_formed = true;
  bool mantissa = false;  // a digit or point read before any "E"
  bool point = false;
  bool exponent_mark = false;
  bool exponent_negative = false;
  int exponent_digits = 0;
  std::int64_t exponent = 0;
  for (c = CurrentChar();; c = CurrentChar()) {
    if (literal.IsPoint(c)) {
      if (point || exponent_mark) well_formed = false;
      point = true;
      mantissa = true;
      Advance();
    } else if (IsDigit(c) && exponent_mark) {
      if (exponent < 1000000000) exponent = exponent * 10 + (c - '0');
      ++exponent_digits;
      Advance();
    } else if (IsDigit(c)) {
      mantissa = true;
      AddSignificantDigit(literal, c - '0', point);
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
  literal.scale += exponent_negative ? -exponent : exponent;
  return well_formed && mantissa && !(exponent_mark && exponent_digits == 0);
}

void TMathParser::AddSignificantDigit(DecimalLiteral& literal, int digit, bool after_point) {
  if (literal.significand == 0 && digit == 0) {
    if (after_point) --literal.scale;  // a leading zero
  } else if (literal.significant_digits < 19) {
    literal.significand = literal.significand * 10 + static_cast<std::uint64_t>(digit);
    ++literal.significant_digits;
    if (after_point) --literal.scale;
  } else {
    if (!after_point) ++literal.scale;
    if (digit != 0) literal.dropped_nonzero = true;
  }
}

// The literal read from `start` up to Position(), as the nearest Number; false beyond the range.
bool TMathParser::ConvertDecimal(const DecimalLiteral& literal, std::int32_t start,
                                 Number& value) const {
  Number v;
  if (literal.significand == 0) {
    v = 0;
  } else if (!literal.dropped_nonzero && literal.scale >= -27 && literal.scale <= 27) {
    // One rounding of exact operands: correctly rounded.
    v = static_cast<Number>(literal.significand);
    v = literal.scale >= 0 ? Pin(v * kSmallPow10[literal.scale])
                           : Pin(v / kSmallPow10[-literal.scale]);
  } else {
    std::string text;
    text.reserve(static_cast<std::size_t>(position_ - start) + 1);
    for (std::int32_t i = start; i < position_; ++i) {
      const char t = CharAt(i);
      text.push_back(literal.IsPoint(t) ? '.' : t);
    }
    if (!ConvertLongDecimal(text, v)) return false;
    v = std::fabs(v);
  }
  value = literal.negative ? -v : v;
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
  return ScanCall(
      kParserFunctionNames, [](std::string_view name) { return name; }, index);
}

bool TMathParser::ScanUserFunction(int& index) {
  index = -1;
  if (!UserFunctions) return false;
  // An entry without a function has no name to be called by.
  return ScanCall(
      *UserFunctions,
      [](const UserFunction& entry) { return entry.function ? entry.name : std::string_view(); },
      index);
}

template <typename List, typename NameOf>
bool TMathParser::ScanCall(const List& list, NameOf name_of, int& index) {
  index = -1;
  if (!IsNameStart(CurrentChar())) return false;
  for (std::size_t i = 0; i < std::size(list); ++i) {
    const std::string_view name = name_of(list[i]);
    // A name that matches but is not followed by "(" does not end the search: "SQRT" comes before
    // "SQR". The end marker matches no name character, so this never reads past it.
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
