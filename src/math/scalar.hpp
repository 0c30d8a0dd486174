#pragma once

#include <cstdint>
#include <string_view>

namespace wireview {

// A 32-bit RGB colour: red + 256 × green + 65536 × blue, red in the lowest byte.
using Colour = std::int32_t;

inline constexpr Colour RGB(int red, int green, int blue) { return red + 256 * green + 65536 * blue; }

// Where the math layer shows its one message, the range-error box of
// ArcCosDeg. The front ends implement it with their modal box.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void ShowMessage(std::string_view text, int style, std::string_view title) = 0;
};

// Style of the range-error box: the critical (stop) icon with one OK button.
inline constexpr int kCriticalStyle = 16;

// 10 raised to `digits`, exact from a table where it is exact.
double PowerOfTen(std::int16_t digits);

// `value` rounded to `digits` decimals, halves upward (towards plus infinity),
// applied to the stored 64-bit value.
double RoundTo(std::int16_t digits, double value);

// The angle in degrees, 0 to 180, whose cosine is `y`. `y` is first rounded to
// 15 decimals and written back; outside -1..1 the range-error box is shown and
// 0 returned.
double ArcCosDeg(double& y, MessageSink& messages);

std::uint8_t RedOf(Colour colour);
std::uint8_t GreenOf(Colour colour);
std::uint8_t BlueOf(Colour colour);

}  // namespace wireview
