// Reading a typed reply as a number, and writing numbers as text.
//
// ReadNumber is compared with an independent reading: the number's prefix is
// found by the reply grammar here and handed to the C library's strtod (the
// process stays in the "C" locale, so the point is '.'). The value must be the
// same bit for bit, zeros keeping the number's sign, and a number beyond the
// 64-bit range must give no value. Every value read, and the first eight input
// bytes taken as a 64-bit float, are then written with NumberToText and the
// text is checked against the rules of the default form.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "math/numtext.hpp"

namespace {

using wireview::NumberToText;
using wireview::ReadNumber;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Replies of a megabyte or more are beyond a fuzzer's input sizes, so the
// byte 0xFE followed by a count byte c and a character x stands for x repeated
// (c + 1) × 8192 times; every other byte stands for itself.
std::string Expand(const std::uint8_t* data, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFE && i + 2 < size) {
      text.append((static_cast<std::size_t>(data[i + 1]) + 1) * 8192, static_cast<char>(data[i + 2]));
      i += 2;
    } else {
      text.push_back(static_cast<char>(data[i]));
    }
  }
  return text;
}

// The number at the start of `text` by the reply grammar: blanks (spaces and
// tabs), an optional sign, digits with an optional point (at least one digit
// on either side), and an exponent only when it has at least one digit.
// Empty when the text does not start with a number.
std::string NumberPrefix(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  const std::size_t start = pos;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  std::size_t digits = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    ++pos;
    ++digits;
  }
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && IsDigit(text[pos])) {
      ++pos;
      ++digits;
    }
  }
  if (digits == 0) return {};
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    std::size_t e = pos + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (e < text.size() && IsDigit(text[e])) {
      while (e < text.size() && IsDigit(text[e])) ++e;
      pos = e;
    }
  }
  return std::string(text.substr(start, pos - start));
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void CheckRead(std::string_view text) {
  const std::optional<double> got = ReadNumber(text);
  const std::string prefix = NumberPrefix(text);
  if (prefix.empty()) {
    // No number: 0, and a positive zero (a lone sign is not a number).
    FUZZ_CHECK(got.has_value());
    FUZZ_CHECK(SameBits(*got, 0.0));
    return;
  }
  errno = 0;
  char* end = nullptr;
  const double expected = std::strtod(prefix.c_str(), &end);
  FUZZ_CHECK(end == prefix.c_str() + prefix.size());
  if (errno == ERANGE && std::isinf(expected)) {
    FUZZ_CHECK(!got.has_value());
    return;
  }
  FUZZ_CHECK(got.has_value());
  FUZZ_CHECK(std::isfinite(*got));
  FUZZ_CHECK(SameBits(*got, expected));
}

// The mantissa of a number text (before any exponent) and the count of its
// significant digits.
int SignificantDigits(std::string_view mantissa) {
  int count = 0;
  bool leading = true;
  for (const char c : mantissa) {
    if (!IsDigit(c)) continue;
    if (leading && c == '0') continue;
    leading = false;
    ++count;
  }
  return count;
}

// The rules of the default form for a finite value written with `digits`
// significant digits, plain for decimal exponents from -5 to digits - 1.
void CheckText(double value, const std::string& text, int digits) {
  FUZZ_CHECK(!text.empty());
  FUZZ_CHECK(text.size() < wireview::kMaxNumberText);
  FUZZ_CHECK(text[0] != ' ');
  FUZZ_CHECK((text[0] == '-') == (value < 0));

  const std::size_t e = text.find('E');
  const std::string_view mantissa = std::string_view(text).substr(0, e);
  const std::size_t first_digit = mantissa[0] == '-' ? 1 : 0;
  FUZZ_CHECK(first_digit < mantissa.size());
  FUZZ_CHECK(IsDigit(mantissa[first_digit]));
  FUZZ_CHECK(mantissa.back() != '.');
  std::size_t points = 0;
  for (std::size_t i = first_digit; i < mantissa.size(); ++i) {
    FUZZ_CHECK(IsDigit(mantissa[i]) || mantissa[i] == '.');
    if (mantissa[i] == '.') ++points;
  }
  FUZZ_CHECK(points <= 1);
  if (points == 1) FUZZ_CHECK(mantissa.back() != '0');
  FUZZ_CHECK(SignificantDigits(mantissa) <= digits);

  const double magnitude = std::fabs(value);
  const double plain_top = std::pow(10.0, digits);
  if (e != std::string::npos) {
    // "1E-06", "1.5E+15": a sign and two digits at least, one digit before any point.
    const std::string_view exponent = std::string_view(text).substr(e + 1);
    FUZZ_CHECK(exponent.size() >= 3);
    FUZZ_CHECK(exponent[0] == '+' || exponent[0] == '-');
    for (std::size_t i = 1; i < exponent.size(); ++i) FUZZ_CHECK(IsDigit(exponent[i]));
    FUZZ_CHECK(mantissa.size() == first_digit + 1 || mantissa[first_digit + 1] == '.');
    FUZZ_CHECK(mantissa[first_digit] != '0');
    FUZZ_CHECK(magnitude < 1.0001e-5 || magnitude > plain_top * 0.9999);
  } else if (value != 0) {
    FUZZ_CHECK(magnitude > 0.9999e-5 && magnitude < plain_top * 1.0001);
  }

  // A whole number within the plain range is written exactly, with no point.
  if (value == std::floor(value) && magnitude < plain_top) {
    const long long whole = static_cast<long long>(value);
    FUZZ_CHECK(text == std::to_string(whole));
  }
}

void CheckWrite(double value) {
  if (!std::isfinite(value)) return;
  const std::string text = NumberToText(value);
  CheckText(value, text, 15);
  // Fifteen significant digits: within half a unit of the fifteenth (5e-15 of
  // the value when the leading digit is 1), plus the reading's own rounding
  // (half a unit in the last place, 1.2e-16).
  // Only the values next to the largest one round to a text beyond the range
  // (1.79769313486232E+308), which then reads as no value.
  const std::optional<double> back = ReadNumber(text);
  if (!back) {
    FUZZ_CHECK(std::fabs(value) >= 1.797693134862315e308);
    return;
  }
  const double tolerance = 5.12e-15 * std::fabs(value) + std::numeric_limits<double>::denorm_min();
  FUZZ_CHECK(std::fabs(*back - value) <= tolerance);

  if (std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max())) {
    const float single = static_cast<float>(value);
    const std::string short_text = NumberToText(single);
    CheckText(single, short_text, 7);
    const std::optional<double> short_back = ReadNumber(short_text);
    FUZZ_CHECK(short_back.has_value());
    const double short_tolerance = 5.0001e-7 * std::fabs(static_cast<double>(single)) +
                                   static_cast<double>(std::numeric_limits<float>::denorm_min());
    FUZZ_CHECK(std::fabs(*short_back - static_cast<double>(single)) <= short_tolerance);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = Expand(data, size);
  CheckRead(text);
  if (const std::optional<double> value = ReadNumber(text)) CheckWrite(*value);

  if (size >= sizeof(double)) {
    double bits = 0.0;
    std::memcpy(&bits, data, sizeof bits);
    CheckWrite(bits);
  }
  return 0;
}
