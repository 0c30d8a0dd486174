#pragma once

// Plain double 3-vectors for the visibility tests: unchecked arithmetic, as
// the hot loops of the hidden-line queries need it (an overflow only makes a
// test fail safe, never raises).

#include <cmath>

namespace wireview::hidden {

struct V3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

inline V3 operator+(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(double s, const V3& a) { return {s * a.x, s * a.y, s * a.z}; }
inline double Dot3(const V3& a, const V3& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
inline V3 Cross3(const V3& a, const V3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline V3 Abs3(const V3& a) { return {std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)}; }
inline double Norm1(const V3& a) { return (std::fabs(a.x) + std::fabs(a.y)) + std::fabs(a.z); }
inline double NormMax(const V3& a) {
  return std::fmax(std::fabs(a.x), std::fmax(std::fabs(a.y), std::fabs(a.z)));
}
inline double Length3(const V3& a) { return std::sqrt(Dot3(a, a)); }
inline bool Finite3(const V3& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

}  // namespace wireview::hidden
