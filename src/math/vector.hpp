#pragma once

#include <cmath>

#include "math/error.hpp"

namespace wireview {

// The system's pi: the 15-digit decimal, slightly below full-precision pi, used
// wherever degrees and radians meet.
inline constexpr double kPi = 3.14159265358979;

struct Vector {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  friend bool operator==(const Vector&, const Vector&) = default;
};

// The general power operation, checked: an infinite or NaN result is an error.
double Power(double base, double exponent);

// The power operation of the vector math is taken as correctly rounded: x
// raised to the power 2 is the rounded product x · x, and raised to the power
// 0.5 the IEEE square root. Both are exact to the last bit on every IEEE
// platform, unlike the C library's general power function, whose results
// differ from them in the last place now and then.
inline double Square(double x) { return x * x; }
inline double SquareRoot(double x) { return std::sqrt(x); }

// (x² + y²) + z², unchecked: infinite when a square or the sum overflows.
inline double SumOfSquares(const Vector& v) { return (Square(v.x) + Square(v.y)) + Square(v.z); }

// The helpers below are inline: the projection calls them for every point,
// and a call across files costs more than most of them do.

inline Vector MakeVector(double x, double y, double z) { return Vector{x, y, z}; }

// (a.x·b.x + a.y·b.y) + a.z·b.z. Each product is checked on its own, so that
// two overflowing products whose sum would be NaN are reported as the overflow
// that came first.
inline double Dot(const Vector& a, const Vector& b) {
  const double x = CheckFinite(a.x * b.x);
  const double y = CheckFinite(a.y * b.y);
  const double z = CheckFinite(a.z * b.z);
  return CheckFinite((x + y) + z);
}

inline Vector Cross(const Vector& a, const Vector& b) {
  return Vector{CheckFinite(CheckFinite(a.y * b.z) - CheckFinite(a.z * b.y)),
                CheckFinite(CheckFinite(a.z * b.x) - CheckFinite(a.x * b.z)),
                CheckFinite(CheckFinite(a.x * b.y) - CheckFinite(a.y * b.x))};
}

// (x² + y²) + z², the sum VecLength takes the root of. The length is greater
// than 0 exactly when this sum is: the root of a positive number is positive.
inline double SquaredLength(const Vector& v) { return CheckFinite(SumOfSquares(v)); }

inline double VecLength(const Vector& v) { return SquareRoot(SquaredLength(v)); }

// Normalize without raising, for statements that may fail often: false (and
// `out` untouched) exactly where Normalize raises.
inline bool TryNormalize(const Vector& v, Vector& out) noexcept {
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

// v scaled to length 1; the zero vector for a vector of length exactly 0.
inline Vector Normalize(const Vector& v) {
  Vector unit;
  if (!TryNormalize(v, unit)) SquaredLength(v);  // raises the fault of the length
  return unit;
}

// cos(angle)·v + sin(angle)·t, angle in degrees; nothing is normalised.
Vector RotateToward(const Vector& v, const Vector& t, double angle);

}  // namespace wireview
