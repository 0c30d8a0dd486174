#include "math/colour.hpp"

#include <cmath>

#include "math/numtext.hpp"

namespace wireview {
namespace {

// floor(colour ÷ 65536), with 65536 formed as 256 raised to the power 2.
double HighPart(Colour colour) { return std::floor(static_cast<double>(colour) / (256.0 * 256.0)); }

double GreenValue(Colour colour) {
  return std::floor((static_cast<double>(colour) - 65536.0 * HighPart(colour)) / 256.0);
}

}  // namespace

// The floored quotients and remainders below are exact in 64-bit floats, so
// for every 32-bit colour they give the same bytes as shifts and masks of its
// two's-complement bits; the arithmetic form is kept for what the shifts
// cannot say, the range error of BlueOf.
std::uint8_t BlueOf(Colour colour) {
  if (ColourInRange(colour)) return BlueByte(colour);
  return ToUInt8(HighPart(colour));
}

std::uint8_t GreenOf(Colour colour) { return GreenByte(colour); }

std::uint8_t RedOf(Colour colour) { return RedByte(colour); }

std::uint8_t BlueOfArithmetic(Colour colour) { return ToUInt8(HighPart(colour)); }

std::uint8_t GreenOfArithmetic(Colour colour) { return ToUInt8(GreenValue(colour)); }

std::uint8_t RedOfArithmetic(Colour colour) {
  const double green = GreenOfArithmetic(colour);
  return ToUInt8((static_cast<double>(colour) - 256.0 * green) - 65536.0 * HighPart(colour));
}

}  // namespace wireview
