#include "math/scalar.hpp"

#include <array>
#include <cmath>
#include <string>

#include "math/error.hpp"
#include "math/numtext.hpp"
#include "math/vector.hpp"

namespace wireview {
namespace {

// floor(colour ÷ 65536), with 65536 formed as 256 raised to the power 2.
double HighPart(Colour colour) { return std::floor(static_cast<double>(colour) / (256.0 * 256.0)); }

double GreenValue(Colour colour) {
  return std::floor((static_cast<double>(colour) - 65536.0 * HighPart(colour)) / 256.0);
}

}  // namespace

double PowerOfTenSlow(std::int16_t digits) { return Power(10.0, static_cast<double>(digits)); }

double RoundTo(std::int16_t digits, double value) {
  const double p = PowerOfTen(digits);
  return CheckedDiv(std::floor(CheckFinite(p * value + 0.5)), p);
}

double ArcCosDeg(double& y, MessageSink& messages) {
  const double r = RoundTo(15, y);
  y = r;
  if (r < -1.0 || r > 1.0) {
    messages.ShowMessage("Condition: -1 <= y <= 1 not correct where y=" + NumberToText(r) + " !",
                         kCriticalStyle, "Error!");
    return 0.0;
  }
  if (r == 0.0) return 90.0;
  // r is at least 1e-15 in magnitude here, so the quotient cannot overflow.
  const double q = CheckedDiv(SquareRoot(CheckFinite(1.0 - Square(r))), r);
  double angle = CheckedDiv(std::atan(q), kPi) * 180.0;
  if (r < 0.0) angle += 180.0;
  return angle;
}

// The floored quotients and remainders below are exact in 64-bit floats, so
// for every 32-bit colour they give the same bytes as shifts and masks of its
// two's-complement bits; the arithmetic form is kept for what the shifts
// cannot say, the range error of BlueOf.
std::uint8_t BlueOf(Colour colour) {
  if (colour >= 0 && colour <= 0xFFFFFF) return static_cast<std::uint8_t>(colour >> 16);
  return ToUInt8(HighPart(colour));
}

std::uint8_t GreenOf(Colour colour) {
  return static_cast<std::uint8_t>((static_cast<std::uint32_t>(colour) >> 8) & 0xFFU);
}

std::uint8_t RedOf(Colour colour) {
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(colour) & 0xFFU);
}

std::uint8_t BlueOfArithmetic(Colour colour) { return ToUInt8(HighPart(colour)); }

std::uint8_t GreenOfArithmetic(Colour colour) { return ToUInt8(GreenValue(colour)); }

std::uint8_t RedOfArithmetic(Colour colour) {
  const double green = GreenOfArithmetic(colour);
  return ToUInt8((static_cast<double>(colour) - 256.0 * green) - 65536.0 * HighPart(colour));
}

}  // namespace wireview
