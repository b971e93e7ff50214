#include "config/number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "base/fatal_error.h"
#include "base/text.h"

namespace varnock {
namespace {

// More significant digits than a correctly rounded double ever needs; the
// digits behind them only tell whether anything non-zero follows.
constexpr size_t kMaxDigits = 800;
// Exponents are counted up to here: far beyond the range of a double and
// beyond the digits of any text, so that 1 and a million zeros E-1000000 is 1.
constexpr int64_t kExponentLimit = 1'000'000'000'000'000;
// Halfway between the largest float and 2^128: from here on a value rounds
// to infinity in single precision.
constexpr double kSingleLimit = 0x1.ffffffp127;

bool IsLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsInnerBlank(char c) { return IsLeadingBlank(c) || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of c as a digit in base, or -1.
int DigitValue(char c, int base) {
  c = AsciiUpper(c);
  int value = -1;
  if (IsDigit(c)) value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

// "&H..." or "&O..." / "&..." after the ampersand: a 16-bit integer when it
// fits 16 bits, a 32-bit one when it fits 32 bits, else Overflow.
double ReadIntegerConstant(std::string_view text, int base) {
  constexpr uint64_t kMax32 = 0xFFFFFFFF;
  uint64_t value = 0;
  for (char c : text) {
    const int digit = DigitValue(c, base);
    if (digit < 0) break;
    value = value * base + digit;
    if (value > kMax32) throw FatalError(error::kOverflow);
  }
  if (value <= 0xFFFF) return static_cast<int16_t>(value);
  return static_cast<int32_t>(value);
}

// Gives the characters of a decimal number, skipping the blanks inside it.
class DecimalCursor {
 public:
  explicit DecimalCursor(std::string_view text) : text_(text) {}

  // The next character that is not a blank, or NUL at the end. Blanks
  // count only inside the number: the caller has skipped the leading ones.
  char Peek() {
    while (pos_ > 0 && pos_ < text_.size() && IsInnerBlank(text_[pos_])) ++pos_;
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  void Next() { ++pos_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// The significant digits of a decimal and the power of ten they are scaled
// by; keeps at most kMaxDigits of them, however long the text.
class Mantissa {
 public:
  void Add(char digit, bool after_point) {
    if (digits_.empty() && digit == '0') {
      if (after_point) --scale_;
    } else if (digits_.size() < kMaxDigits) {
      digits_ += digit;
      if (after_point) --scale_;
    } else {
      if (digit != '0') dropped_non_zero_ = true;
      if (!after_point) ++scale_;
    }
  }

  // The value times 10^exponent, correctly rounded to a double.
  double Value(int64_t exponent) const {
    if (digits_.empty()) return 0.0;
    std::string text = digits_;
    int64_t scale = scale_;
    if (dropped_non_zero_) {
      // A trailing 1 stands for the dropped digits: it keeps the value on
      // the same side of every rounding boundary.
      text += '1';
      --scale;
    }
    const int64_t power = scale + exponent;
    const int64_t magnitude = power + static_cast<int64_t>(text.size());
    if (magnitude > 400) return std::numeric_limits<double>::infinity();
    if (magnitude < -400) return 0.0;
    text += 'e';
    text += std::to_string(power);
    double value = 0.0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (status == std::errc::result_out_of_range) {
      return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return value;
  }

 private:
  std::string digits_;  // no leading zeros
  int64_t scale_ = 0;   // the value is digits_ * 10^scale_
  bool dropped_non_zero_ = false;
};

// The exponent after "E" or "D": an optional sign and digits.
int64_t ReadExponent(DecimalCursor& cursor) {
  bool negative = false;
  char c = cursor.Peek();
  if (c == '+' || c == '-') {
    negative = c == '-';
    cursor.Next();
  }
  int64_t exponent = 0;
  while (IsDigit(c = cursor.Peek())) {
    exponent = std::min(exponent * 10 + (c - '0'), kExponentLimit);
    cursor.Next();
  }
  return negative ? -exponent : exponent;
}

double ReadDecimal(std::string_view text) {
  DecimalCursor cursor(text);
  bool negative = false;
  char c = cursor.Peek();
  if (c == '+' || c == '-') {
    negative = c == '-';
    cursor.Next();
  }
  Mantissa mantissa;
  bool any_digit = false;
  bool after_point = false;
  while (true) {
    c = cursor.Peek();
    if (IsDigit(c)) {
      mantissa.Add(c, after_point);
      any_digit = true;
    } else if (c == '.' && !after_point) {
      after_point = true;
    } else {
      break;
    }
    cursor.Next();
  }
  if (!any_digit) return 0.0;
  int64_t exponent = 0;
  c = AsciiUpper(c);
  if (c == 'E' || c == 'D') {
    cursor.Next();
    exponent = ReadExponent(cursor);
  }
  const double value = mantissa.Value(exponent);
  return negative ? -value : value;
}

}  // namespace

double ReadNumber(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && IsLeadingBlank(text[start])) ++start;
  text.remove_prefix(start);
  if (text.empty() || text[0] != '&') return ReadDecimal(text);
  text.remove_prefix(1);
  const char kind = text.empty() ? '\0' : AsciiUpper(text[0]);
  if (kind == 'H') return ReadIntegerConstant(text.substr(1), 16);
  if (kind == 'O') return ReadIntegerConstant(text.substr(1), 8);
  return ReadIntegerConstant(text, 8);
}

int16_t RoundToInteger(double value) {
  // The default rounding mode takes the even neighbour at a halfway point.
  const double rounded = std::nearbyint(value);
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) throw FatalError(error::kOverflow);
  return static_cast<int16_t>(rounded);
}

float ToSingle(double value) {
  if (!(std::fabs(value) < kSingleLimit)) throw FatalError(error::kOverflow);
  return static_cast<float>(value);
}

}  // namespace varnock
