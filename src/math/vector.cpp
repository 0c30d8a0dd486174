/*
 * Evaluates the costlier vector operations out of line, raising on non-finite results.
 */
#include "math/vector.hpp"

#include <cmath>

#include "math/error.hpp"

namespace wireview {

double Power(double base, double exponent) { return CheckFinite(std::pow(base, exponent)); }

// Keeps v's length at every angle only when t is perpendicular to v and equally long.
Vector RotateToward(const Vector& v, const Vector& t, double angle) {
  const double a = CheckedDiv(CheckFinite(angle * kPi), 180.0);
  const double c = std::cos(a);
  const double s = std::sin(a);
  return Vector{CheckFinite(c * v.x + s * t.x), CheckFinite(c * v.y + s * t.y),
                CheckFinite(c * v.z + s * t.z)};
}

}  // namespace wireview
