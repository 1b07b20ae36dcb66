#include "engine/convert.h"

#include <fpu_control.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/decimal_separator.h"
#include "engine/errors.h"
#include "engine/fenv.h"
#include "engine/pow10_table.h"

namespace zerdan {

namespace {

using detail::kBigPow10;
using detail::kBigPow10Max;
using detail::kBigPow10Min;
using detail::kSmallPow10;

constexpr fpu_control_t kReadingControlWord = _FPU_MASK_IM | _FPU_MASK_DM | _FPU_MASK_ZM |
                                              _FPU_MASK_OM | _FPU_MASK_UM | _FPU_MASK_PM |
                                              _FPU_EXTENDED | _FPU_RC_NEAREST;

// Runs a conversion with a 64-bit significand and rounding to nearest, whatever the caller set,
// and hands the caller's control word back.
class ControlWordScope {
 public:
  ControlWordScope() noexcept {
    _FPU_GETCW(saved_);
    if (saved_ != kReadingControlWord) {
      fpu_control_t cw = kReadingControlWord;
      _FPU_SETCW(cw);
    }
  }
  ~ControlWordScope() {
    if (saved_ != kReadingControlWord) _FPU_SETCW(saved_);
  }
  ControlWordScope(const ControlWordScope&) = delete;
  ControlWordScope& operator=(const ControlWordScope&) = delete;

 private:
  fpu_control_t saved_;
};

// The reading is all x87 arithmetic, so the SSE flags need not be read.
inline int X87Flags() noexcept {
  unsigned short status;
  asm volatile("fnstsw %0" : "=am"(status)::"memory");
  return status & FE_ALL_EXCEPT;
}

inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

class Digits {
 public:
  void Add(int digit) {
    if (!extended_) {
      if (exact_ <= (UINT64_MAX - 9) / 10) {
        exact_ = exact_ * 10 + static_cast<std::uint64_t>(digit);
        return;
      }
      extended_ = true;
      value_ = static_cast<Number>(exact_);
    }
    value_ = fp::Pin(value_ * 10 + digit);
  }
  Number Value() const { return extended_ ? value_ : static_cast<Number>(exact_); }

 private:
  std::uint64_t exact_ = 0;
  Number value_ = 0;
  bool extended_ = false;
};

inline Number BigPow10(int q) { return kBigPow10[q - kBigPow10Min]; }

// whole × 10^scale, in steps ordered so that no intermediate overflows unless the result does.
Number Scale(Number whole, int scale) {
  if (scale >= 0) {
    if (scale < 28) return whole * kSmallPow10[scale];
    const int q = scale / 28;
    const int r = scale % 28;
    if (q > kBigPow10Max) {
      // At least 10^4956: beyond the range for every whole number but zero.
      return whole == 0 ? whole : whole * BigPow10(kBigPow10Max) * BigPow10(kBigPow10Max);
    }
    return whole * kSmallPow10[r] * BigPow10(q);
  }
  const int s = -scale;
  if (s < 28) return whole / kSmallPow10[s];
  int q = s / 28;
  const int r = s % 28;
  while (q > kBigPow10Max) {
    whole *= BigPow10(-kBigPow10Max);
    q -= kBigPow10Max;
  }
  return whole * BigPow10(-q) / kSmallPow10[r];
}

}  // namespace

bool TextToNumber(std::string_view text, Number& value) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  const unsigned char sep = static_cast<unsigned char>(DecimalSeparator());

  while (p != end && *p == ' ') ++p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';

  ControlWordScope control;
  // Only the trapped conditions are read back; the silent ones (inexact, underflow) are ignored
  // everywhere, and clearing the x87 flags costs more than a whole short reading.
  if (X87Flags() & fp::kTrapped) fp::ClearFlags();

  // The digits accumulate as number × 10 + digit. While that stays below 2^64 every step is exact
  // in the extended format, so a machine integer gives the same value faster.
  Digits digits;
  long fraction_digits = 0;
  bool consumed = false;
  while (p != end && IsDigit(*p)) {
    digits.Add(*p++ - '0');
    consumed = true;
  }
  if (p != end && *p == sep) {
    ++p;
    consumed = true;
    while (p != end && IsDigit(*p)) {
      digits.Add(*p++ - '0');
      ++fraction_digits;
    }
  }
  if (!consumed) return false;
  const Number whole = digits.Value();

  int exponent = 0;
  if (p != end && (*p == 'E' || *p == 'e')) {
    ++p;
    bool exponent_negative = false;
    if (p != end && (*p == '+' || *p == '-')) exponent_negative = *p++ == '-';
    while (p != end && IsDigit(*p) && exponent < 500) exponent = exponent * 10 + (*p++ - '0');
    if (exponent_negative) exponent = -exponent;
  }
  while (p != end && *p == ' ') ++p;
  if (p != end) {
    if (X87Flags() & fp::kTrapped) fp::ClearFlags();  // a digit string may have overflowed
    return false;
  }

  const long scale = exponent - fraction_digits;
  Number result = scale <= -5120 ? 0.0L : Scale(whole, static_cast<int>(scale));
  if (negative) result = -result;
  result = fp::Pin(result);

  const int raised = X87Flags();
  if (raised & fp::kTrapped) fp::ClearFlags();
  if (raised & (FE_INVALID | FE_OVERFLOW)) return false;
  value = result;
  return true;
}

Number ValueOfText(std::string_view text) {
  if (text.empty()) return 0.0L;
  Number value;
  if (!TextToNumber(text, value)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  }
  return value;
}

bool ReadsAsNumber(std::string_view text) noexcept {
  // Read the way "=" reads it, in the program's own precision.
  fp::Environment env;
  Number value;
  return text.empty() || TextToNumber(text, value);
}

namespace {

struct Bits {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
};

Bits BitsOf(Number x) {
  Bits b;
  std::memcpy(&b.significand, &x, 8);
  std::memcpy(&b.sign_exponent, reinterpret_cast<const char*>(&x) + 8, 2);
  return b;
}

constexpr std::uint64_t kIntegerBit = 0x8000000000000000ULL;
constexpr std::uint64_t k1e15 = 1000000000000000ULL;
constexpr std::uint64_t k1e17 = 100000000000000000ULL;
constexpr std::uint64_t k1e18 = 1000000000000000000ULL;

// |x| × 10^s for the scales that formatting needs (-4915 ... 4949), keeping every
// intermediate inside the range.
Number ScaleForDigits(Number magnitude, int s) {
  int q = s / 28;
  int r = s % 28;
  if (r < 0) {
    r += 28;
    --q;
  }
  if (q < 0) return magnitude * BigPow10(q) * kSmallPow10[r];
  return magnitude * kSmallPow10[r] * BigPow10(q);
}

char* WriteUnsigned(char* out, unsigned v) {
  char tmp[10];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *out++ = tmp[--n];
  return out;
}

// The digits of a finite, nonzero, normal value as the display shows them: |x| ≈ 0.digits × 10^d.
struct ShownDigits {
  char digits[15];
  int count;     // 1 ... 15: trailing zeros dropped
  int exponent;  // d
};

// |x| rounded to 15 significant digits, half up on the 16th.
ShownDigits DigitsOf(Number magnitude, int biased_exponent) {
  // The 18 candidate digits: N nearest to |x| × 10^(18 − D), |x| = 0.f × 10^D, 0.1 ≤ 0.f < 1.
  ControlWordScope control;
  const int e2 = biased_exponent - 16383;
  // floor(e2 × log10 2) + 1 in fixed point; an estimate one too low is put right below.
  int d = static_cast<int>((std::int64_t{e2} * 1292913986) >> 32) + 1;
  Number y = fp::Pin(ScaleForDigits(magnitude, 18 - d));
  if (y >= static_cast<Number>(k1e18)) {
    ++d;
    y = fp::Pin(ScaleForDigits(magnitude, 18 - d));
  }
  auto n = static_cast<std::uint64_t>(std::llrint(y));
  if (n >= k1e18) {
    n = k1e17;
    ++d;
  } else if (n < k1e17) {
    --d;
    n = static_cast<std::uint64_t>(std::llrint(fp::Pin(ScaleForDigits(magnitude, 18 - d))));
  }

  std::uint64_t m = n / 1000;
  if ((n / 100) % 10 >= 5) {
    ++m;
    if (m == k1e15) {
      m = k1e15 / 10;
      ++d;
    }
  }
  ShownDigits shown;
  for (int i = 14; i >= 0; --i) {
    shown.digits[i] = static_cast<char>('0' + m % 10);
    m /= 10;
  }
  shown.count = 15;
  while (shown.digits[shown.count - 1] == '0') --shown.count;
  shown.exponent = d;
  return shown;
}

char* Write(char* o, const char* text, int length) {
  std::memcpy(o, text, static_cast<std::size_t>(length));
  return o + length;
}

// 0.000ddd, ddd000 or dd.ddd: for 1E-4 <= |x| < 1E15.
char* WriteFixed(char* o, const ShownDigits& shown, char separator) {
  const int d = shown.exponent;
  if (d <= 0) {
    *o++ = '0';
    *o++ = separator;
    for (int i = 0; i < -d; ++i) *o++ = '0';
    return Write(o, shown.digits, shown.count);
  }
  if (shown.count <= d) {
    o = Write(o, shown.digits, shown.count);
    for (int i = shown.count; i < d; ++i) *o++ = '0';
    return o;
  }
  o = Write(o, shown.digits, d);
  *o++ = separator;
  return Write(o, shown.digits + d, shown.count - d);
}

// d.dddEn, the exponent signed only when negative: everywhere else.
char* WriteScientific(char* o, const ShownDigits& shown, char separator) {
  *o++ = shown.digits[0];
  if (shown.count > 1) {
    *o++ = separator;
    o = Write(o, shown.digits + 1, shown.count - 1);
  }
  *o++ = 'E';
  int e = shown.exponent - 1;
  if (e < 0) {
    *o++ = '-';
    e = -e;
  }
  return WriteUnsigned(o, static_cast<unsigned>(e));
}

}  // namespace

std::size_t TextOfValue(Number x, char* const out) noexcept {
  const Bits bits = BitsOf(x);
  const bool sign = (bits.sign_exponent & 0x8000) != 0;
  const int biased = bits.sign_exponent & 0x7FFF;
  char* o = out;

  if (biased == 0) {
    *o = '0';
    return 1;
  }
  if (biased == 0x7FFF) {
    if (bits.significand == kIntegerBit || (bits.significand & kIntegerBit) == 0) {
      if (sign) *o++ = '-';
      std::memcpy(o, "INF", 3);
      return static_cast<std::size_t>(o + 3 - out);
    }
    std::memcpy(o, "NAN", 3);
    return 3;
  }
  if ((bits.significand & kIntegerBit) == 0) {
    // An unnormal: the hardware takes it for no number at all.
    std::memcpy(o, "NAN", 3);
    return 3;
  }

  const ShownDigits shown = DigitsOf(std::fabs(x), biased);
  const char separator = DecimalSeparator();
  if (sign) *o++ = '-';
  if (shown.exponent >= -3 && shown.exponent <= 15) {
    o = WriteFixed(o, shown, separator);
  } else {
    o = WriteScientific(o, shown, separator);
  }
  return static_cast<std::size_t>(o - out);
}

std::string TextOfValue(Number x) {
  char buffer[kMaxTextOfValue];
  return std::string(buffer, TextOfValue(x, buffer));
}

}  // namespace zerdan
