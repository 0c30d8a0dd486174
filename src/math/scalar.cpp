#include "math/scalar.hpp"

#include <array>
#include <cmath>
#include <string>

#include "math/error.hpp"
#include "math/numtext.hpp"
#include "math/vector.hpp"

namespace wireview {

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

}  // namespace wireview
