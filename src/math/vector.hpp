#pragma once

#include <cmath>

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

Vector MakeVector(double x, double y, double z);
// (a.x·b.x + a.y·b.y) + a.z·b.z
double Dot(const Vector& a, const Vector& b);
Vector Cross(const Vector& a, const Vector& b);
double VecLength(const Vector& v);
// (x² + y²) + z², the sum VecLength takes the root of. The length is greater
// than 0 exactly when this sum is: the root of a positive number is positive.
double SquaredLength(const Vector& v);
// v scaled to length 1; the zero vector for a vector of length exactly 0.
Vector Normalize(const Vector& v);
// Normalize without raising, for statements that may fail often: false (and
// `out` untouched) exactly where Normalize raises.
bool TryNormalize(const Vector& v, Vector& out) noexcept;
// cos(angle)·v + sin(angle)·t, angle in degrees; nothing is normalised.
Vector RotateToward(const Vector& v, const Vector& t, double angle);

}  // namespace wireview
