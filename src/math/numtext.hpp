#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wireview {

// The default number-to-text conversion. 64-bit floats are written with up to
// 15 significant digits, 32-bit floats with up to 7. Trailing zeros and a bare
// decimal point are dropped, so whole numbers have no point ("90"); only
// negative values carry a sign, so negative zero is "0"; there is never a
// leading space. Plain decimals are used while the decimal exponent e of the
// rounded value lies in -5 <= e < digits (0.00001, 123456789012345); outside
// that range the exponent form is used: "1E-06", "1.5E+15", two exponent digits
// at least. Infinities and NaN, which the checked arithmetic never stores in a
// displayed value, are written "inf", "-inf" and "nan".
std::string NumberToText(double value);
std::string NumberToText(float value);

// The same conversions into a caller's buffer, for allocation-free use.
// Returns the length written; kMaxNumberText characters always suffice.
inline constexpr std::size_t kMaxNumberText = 32;
std::size_t NumberToChars(double value, char* out);
std::size_t NumberToChars(float value, char* out);

// Reads the number written at the start of a text: leading blanks (spaces and
// tabs) are skipped, then an optional sign, digits with an optional decimal
// point and fraction digits (".5" and "5." are numbers), and an optional
// exponent ("1e3", "2.5E-4"). Anything after the number is ignored ("12abc" is
// 12). A text that does not start with a number gives 0. The value is the
// correctly rounded 64-bit float; one too small for it becomes a zero of the
// number's sign. A number too large for a 64-bit float gives no value.
std::optional<double> ReadNumber(std::string_view text);

// A plain decimal whole number: digits only, no sign, point or blank, within
// [low, high] (0 <= low <= high). What is wrong with a text that is not one.
enum class WholeNumberFault { Missing, Malformed, OutOfRange };
struct WholeNumberRead {
  std::optional<long> value;
  WholeNumberFault fault = WholeNumberFault::Missing;  // when there is no value
};
WholeNumberRead ReadWholeNumber(std::string_view text, long low, long high);

// Rounds to the nearest whole number, ties to even (the default rounding of
// the floating-point unit): adding and taking away 2^52 leaves no fraction
// bits, and beyond 2^52 every value is whole already. NaN stays NaN.
inline double RoundHalfEven(double value) {
  constexpr double kNoFraction = 0x1p52;
  if (!(std::fabs(value) < kNoFraction)) return value;
  const double shift = std::copysign(kNoFraction, value);
  return (value + shift) - shift;
}

// Checked conversions: round to nearest, ties to even; a value outside the
// target range, or not a finite number, is an overflow error.
std::int16_t ToInt16(double value);
std::uint8_t ToUInt8(double value);

// The same test as ToInt16 without raising: false leaves `target` as it was.
inline bool TryToInt16(double value, std::int16_t& target) noexcept {
  const double rounded = RoundHalfEven(value);
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) return false;
  target = static_cast<std::int16_t>(rounded);
  return true;
}

}  // namespace wireview

namespace wireview {

// Rounds to the nearest 32-bit float; false (and `target` untouched) when the
// value rounds beyond the largest finite 32-bit float or is not a number.
bool TryToFloat(double value, float& target) noexcept;

}  // namespace wireview
