#include "math/numtext.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "math/error.hpp"

namespace wireview {
namespace {

// Writes `value` with `digits` significant digits in the default form.
template <typename Float>
std::size_t FormatNumber(Float value, int digits, char* out) {
  char* const begin = out;
  if (std::isnan(value)) {
    std::memcpy(out, "nan", 3);
    return 3;
  }
  if (value == 0) {  // both zeros
    *out = '0';
    return 1;
  }
  // Whole numbers with no more digits than the precision are written as they
  // are, the common case of screen positions and colours.
  const Float limit = digits == 15 ? Float(1e15) : Float(1e7);
  if (std::fabs(value) < limit && value == std::trunc(value)) {
    return static_cast<std::size_t>(std::to_chars(out, out + 24, static_cast<long long>(value)).ptr - out);
  }
  if (value < 0) *out++ = '-';
  if (std::isinf(value)) {
    std::memcpy(out, "inf", 3);
    return static_cast<std::size_t>(out + 3 - begin);
  }

  // d.ddddde±XX, correctly rounded to `digits` significant digits.
  char sci[40];
  const auto res =
      std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, digits - 1);
  const char* e_pos =
      static_cast<const char*>(std::memchr(sci, 'e', static_cast<std::size_t>(res.ptr - sci)));
  int exponent = 0;
  std::from_chars(e_pos + (e_pos[1] == '+' ? 2 : 1), res.ptr, exponent);

  char mantissa[24];
  int count = 0;
  for (const char* p = sci; p < e_pos; ++p) {
    if (*p != '.') mantissa[count++] = *p;
  }
  while (count > 1 && mantissa[count - 1] == '0') --count;

  if (exponent >= -5 && exponent < digits) {
    if (exponent < 0) {
      *out++ = '0';
      *out++ = '.';
      for (int i = -1; i > exponent; --i) *out++ = '0';
      std::memcpy(out, mantissa, static_cast<std::size_t>(count));
      out += count;
    } else {
      for (int i = 0; i <= exponent; ++i) *out++ = i < count ? mantissa[i] : '0';
      if (count > exponent + 1) {
        *out++ = '.';
        const int rest = count - exponent - 1;
        std::memcpy(out, mantissa + exponent + 1, static_cast<std::size_t>(rest));
        out += rest;
      }
    }
  } else {
    *out++ = mantissa[0];
    if (count > 1) {
      *out++ = '.';
      std::memcpy(out, mantissa + 1, static_cast<std::size_t>(count - 1));
      out += count - 1;
    }
    *out++ = 'E';
    *out++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) *out++ = '0';
    out = std::to_chars(out, out + 4, magnitude).ptr;
  }
  return static_cast<std::size_t>(out - begin);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::size_t NumberToChars(double value, char* out) { return FormatNumber(value, 15, out); }
std::size_t NumberToChars(float value, char* out) { return FormatNumber(value, 7, out); }

std::string NumberToText(double value) {
  char buf[kMaxNumberText];
  return std::string(buf, NumberToChars(value, buf));
}

std::string NumberToText(float value) {
  char buf[kMaxNumberText];
  return std::string(buf, NumberToChars(value, buf));
}

std::optional<double> ReadNumber(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  const std::size_t start = pos;

  // Decimal exponent of the leading significant digit, for telling an overflow
  // from an underflow when the value does not fit.
  long magnitude = 0;
  bool seen_significant = false;
  std::size_t digits = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    if (seen_significant || text[pos] != '0') {
      if (seen_significant) ++magnitude;
      seen_significant = true;
    }
    ++pos;
    ++digits;
  }
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    long zeros = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
      if (!seen_significant) {
        if (text[pos] == '0') {
          ++zeros;
        } else {
          seen_significant = true;
          magnitude = -(zeros + 1);
        }
      }
      ++pos;
      ++digits;
    }
  }
  if (digits == 0) return 0.0;

  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    std::size_t exp_pos = pos + 1;
    bool exp_negative = false;
    if (exp_pos < text.size() && (text[exp_pos] == '+' || text[exp_pos] == '-')) {
      exp_negative = text[exp_pos] == '-';
      ++exp_pos;
    }
    if (exp_pos < text.size() && IsDigit(text[exp_pos])) {
      // The exponent may saturate, but only beyond anything the digits can
      // offset: their share of the magnitude is at most the text's length, so
      // the sign of the magnitude stays right however long the text is.
      const long saturation = static_cast<long>(text.size()) + 400;
      long exponent = 0;
      while (exp_pos < text.size() && IsDigit(text[exp_pos])) {
        if (exponent < saturation) exponent = exponent * 10 + (text[exp_pos] - '0');
        ++exp_pos;
      }
      magnitude += exp_negative ? -exponent : exponent;
      pos = exp_pos;
    }
  }

  double value = 0.0;
  const auto res = std::from_chars(text.data() + start, text.data() + pos, value);
  if (res.ec == std::errc::result_out_of_range) {
    if (seen_significant && magnitude > 0) return std::nullopt;
    value = 0.0;
  }
  return negative ? -value : value;
}

std::int16_t ToInt16(double value) {
  std::int16_t result = 0;
  if (!TryToInt16(value, result)) Raise(ErrorKind::Overflow);
  return result;
}

std::uint8_t ToUInt8(double value) {
  const double rounded = RoundHalfEven(value);
  if (!(rounded >= 0.0 && rounded <= 255.0)) Raise(ErrorKind::Overflow);
  return static_cast<std::uint8_t>(rounded);
}

}  // namespace wireview

namespace wireview {

bool TryToFloat(double value, float& target) noexcept {
  // Half a unit in the last place above the largest float: from there on the
  // nearest 32-bit value is infinity (ties go to the even neighbour, infinity).
  constexpr double kLimit = 3.4028234663852886e38 + 0x1p103;
  if (!(std::fabs(value) < kLimit)) return false;
  target = static_cast<float>(value);
  return true;
}

WholeNumberRead ReadWholeNumber(std::string_view text, long low, long high) {
  if (text.empty()) return {std::nullopt, WholeNumberFault::Missing};
  long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return {std::nullopt, WholeNumberFault::Malformed};
    // Saturates: past `high` the value only needs to be too large.
    if (value <= high) value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return {std::nullopt, WholeNumberFault::OutOfRange};
  return {value, WholeNumberFault::Missing};
}

}  // namespace wireview
