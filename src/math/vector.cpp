#include "math/vector.hpp"

#include <cmath>

#include "math/error.hpp"

namespace wireview {

double Power(double base, double exponent) { return CheckFinite(std::pow(base, exponent)); }

Vector MakeVector(double x, double y, double z) { return Vector{x, y, z}; }

// Each product is checked on its own, so that two overflowing products whose
// sum would be NaN are reported as the overflow that came first.
double Dot(const Vector& a, const Vector& b) {
  const double x = CheckFinite(a.x * b.x);
  const double y = CheckFinite(a.y * b.y);
  const double z = CheckFinite(a.z * b.z);
  return CheckFinite((x + y) + z);
}

Vector Cross(const Vector& a, const Vector& b) {
  return Vector{CheckFinite(CheckFinite(a.y * b.z) - CheckFinite(a.z * b.y)),
                CheckFinite(CheckFinite(a.z * b.x) - CheckFinite(a.x * b.z)),
                CheckFinite(CheckFinite(a.x * b.y) - CheckFinite(a.y * b.x))};
}

double SquaredLength(const Vector& v) { return CheckFinite(SumOfSquares(v)); }

double VecLength(const Vector& v) { return SquareRoot(SquaredLength(v)); }

bool TryNormalize(const Vector& v, Vector& out) noexcept {
  const double s = SumOfSquares(v);
  if (!std::isfinite(s)) return false;
  const double length = SquareRoot(s);
  if (length == 0.0) {
    out = Vector{};
    return true;
  }
  // No component exceeds the length, so the quotients are finite.
  out = Vector{v.x / length, v.y / length, v.z / length};
  return true;
}

Vector Normalize(const Vector& v) {
  Vector unit;
  if (!TryNormalize(v, unit)) SquaredLength(v);  // raises the fault of the length
  return unit;
}

Vector RotateToward(const Vector& v, const Vector& t, double angle) {
  const double a = CheckedDiv(CheckFinite(angle * kPi), 180.0);
  const double c = std::cos(a);
  const double s = std::sin(a);
  return Vector{CheckFinite(c * v.x + s * t.x), CheckFinite(c * v.y + s * t.y),
                CheckFinite(c * v.z + s * t.z)};
}

}  // namespace wireview
