#pragma once

#include <cstdint>

namespace wireview {

// A 32-bit RGB colour: red + 256 × green + 65536 × blue, red in the lowest byte.
using Colour = std::int32_t;

inline constexpr Colour RGB(int red, int green, int blue) { return red + 256 * green + 65536 * blue; }

// The colours are 0 (black) to this (white).
inline constexpr Colour kMaxColour = RGB(255, 255, 255);

// Whether `colour` is one of 0 to kMaxColour: the colours whose parts BlueOf
// gives without its range error.
constexpr bool ColourInRange(Colour colour) { return colour >= 0 && colour <= kMaxColour; }

// The colour's bytes as its two's-complement bits hold them, red the lowest.
// For every colour of 0 to kMaxColour these are its three parts; of any other
// the highest byte is dropped, which is what a picture's pixel takes of it.
constexpr std::uint8_t RedByte(Colour colour) {
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(colour) & 0xFFU);
}
constexpr std::uint8_t GreenByte(Colour colour) {
  return static_cast<std::uint8_t>((static_cast<std::uint32_t>(colour) >> 8) & 0xFFU);
}
constexpr std::uint8_t BlueByte(Colour colour) {
  return static_cast<std::uint8_t>((static_cast<std::uint32_t>(colour) >> 16) & 0xFFU);
}

// The parts the frame blends an edge's colours from. Red and green are the
// bytes above; blue is floor(colour ÷ 65536), a range error for a colour
// that is not ColourInRange.
std::uint8_t RedOf(Colour colour);
std::uint8_t GreenOf(Colour colour);
std::uint8_t BlueOf(Colour colour);

// The colour parts computed step by step in 64-bit floats, with 65536 as 256
// squared: the definition the fast forms above are checked against.
std::uint8_t RedOfArithmetic(Colour colour);
std::uint8_t GreenOfArithmetic(Colour colour);
std::uint8_t BlueOfArithmetic(Colour colour);

}  // namespace wireview
