#include "math/vector.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

#include "math/error.hpp"

namespace wireview {

double Power(double base, double exponent) { return CheckFinite(std::pow(base, exponent)); }

namespace {

// a × b = product + error exactly (Dekker's product, without fused multiply-add).
void TwoProduct(double a, double b, double& product, double& error) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  product = a * b;
  double ah = kSplit * a;
  ah = ah - (ah - a);
  const double al = a - ah;
  double bh = kSplit * b;
  bh = bh - (bh - b);
  const double bl = b - bh;
  error = ((ah * bh - product) + ah * bl + al * bh) + al * bl;
}

}  // namespace

double PowerHalf(double x) {
  // The library's power operation rounds an approximation of the root that is
  // good to a small fraction of a unit in the last place, so it can round
  // differently from the correctly rounded root only where the exact root lies
  // next to a midpoint between two doubles: all its departures measured here lie
  // within 0.008 units of one. Where the exact root is more than 0.05 units from
  // every midpoint, the correctly rounded root is therefore its answer; near a
  // midpoint, and outside the range where the residual below is exact, the
  // library is asked.
  if (!(x >= 0x1p-900 && x <= 0x1p900)) return Power(x, 0.5);
  const double root = std::sqrt(x);
  double square = 0.0;
  double error = 0.0;
  TwoProduct(root, root, square, error);
  const double residual = (x - square) - error;  // x − root², exact but for its last rounding
  const auto bits = std::bit_cast<std::uint64_t>(root);
  const double spacing =
      residual >= 0.0 ? std::bit_cast<double>(bits + 1) - root : root - std::bit_cast<double>(bits - 1);
  // The exact root lies residual / (2 root) from root, that is f = residual /
  // (2 root spacing) units of the spacing on its side; |f| < 0.45 is clear of
  // the midpoint at 0.5.
  if (std::fabs(residual) < 0.9 * root * spacing) return root;
  return Power(x, 0.5);
}

Vector MakeVector(double x, double y, double z) { return Vector{x, y, z}; }

double Dot(const Vector& a, const Vector& b) { return CheckFinite((a.x * b.x + a.y * b.y) + a.z * b.z); }

Vector Cross(const Vector& a, const Vector& b) {
  return Vector{CheckFinite(a.y * b.z - a.z * b.y), CheckFinite(a.z * b.x - a.x * b.z),
                CheckFinite(a.x * b.y - a.y * b.x)};
}

double SquaredLength(const Vector& v) { return CheckFinite((Square(v.x) + Square(v.y)) + Square(v.z)); }

double VecLength(const Vector& v) { return PowerHalf(SquaredLength(v)); }

Vector Normalize(const Vector& v) {
  const double length = VecLength(v);
  if (length == 0.0) return Vector{};
  return Vector{CheckedDiv(v.x, length), CheckedDiv(v.y, length), CheckedDiv(v.z, length)};
}

Vector RotateToward(const Vector& v, const Vector& t, double angle) {
  const double a = CheckedDiv(CheckFinite(angle * kPi), 180.0);
  const double c = std::cos(a);
  const double s = std::sin(a);
  return Vector{CheckFinite(c * v.x + s * t.x), CheckFinite(c * v.y + s * t.y),
                CheckFinite(c * v.z + s * t.z)};
}

}  // namespace wireview
