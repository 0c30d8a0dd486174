#pragma once

// Conservative overlap tests of the hierarchy's boxes: against the triangle
// of rays from the eye to an edge (the wedge), and against the segment from
// the eye to a point. Each keeps every box that comes within `delta` of the
// wedge or segment; it may keep more.

#include <algorithm>
#include <cmath>

#include "hidden/bvh.hpp"
#include "hidden/vec3.hpp"

namespace wireview::hidden {

// The triangle w0 w1 w2, prepared for box tests: its box, its plane and the
// outward normals of its sides within that plane, each with the allowance
// `delta` scaled to the normal's length.
struct Wedge {
  V3 lo;
  V3 hi;
  V3 n;
  double n_w = 0.0;
  double n_tol = 0.0;
  V3 m[3];
  double m_w[3] = {0.0, 0.0, 0.0};
  double m_tol[3] = {0.0, 0.0, 0.0};

  void Set(const V3& w0, const V3& w1, const V3& w2, double delta) {
    lo = {std::min({w0.x, w1.x, w2.x}) - delta, std::min({w0.y, w1.y, w2.y}) - delta,
          std::min({w0.z, w1.z, w2.z}) - delta};
    hi = {std::max({w0.x, w1.x, w2.x}) + delta, std::max({w0.y, w1.y, w2.y}) + delta,
          std::max({w0.z, w1.z, w2.z}) + delta};
    const V3 e[3] = {w1 - w0, w2 - w1, w0 - w2};
    const V3 w[3] = {w0, w1, w2};
    n = Cross3(e[0], w2 - w0);
    const double n_length = Length3(n);
    n_w = Dot3(n, w0);
    n_tol = n_length * delta;
    for (int i = 0; i < 3; ++i) {
      // e × n points away from the triangle for a triangle wound about n.
      m[i] = Cross3(e[i], n);
      m_w[i] = Dot3(m[i], w[i]);
      m_tol[i] = Length3(e[i]) * n_length * delta;
    }
  }

  bool Overlaps(const BvhNode& node) const {
    const V3 box_lo{node.lo[0], node.lo[1], node.lo[2]};
    const V3 box_hi{node.hi[0], node.hi[1], node.hi[2]};
    if (box_lo.x > hi.x || box_lo.y > hi.y || box_lo.z > hi.z) return false;
    if (box_hi.x < lo.x || box_hi.y < lo.y || box_hi.z < lo.z) return false;
    const V3 c = 0.5 * (box_lo + box_hi);
    const V3 h = 0.5 * (box_hi - box_lo);
    if (std::fabs(Dot3(n, c) - n_w) > Dot3(Abs3(n), h) + n_tol) return false;
    for (int i = 0; i < 3; ++i) {
      if (Dot3(m[i], c) - Dot3(Abs3(m[i]), h) > m_w[i] + m_tol[i]) return false;
    }
    return true;
  }
};

// The segment from o to q, prepared for box tests: the separating axes of a
// segment and a box are the box's three and the segment's direction crossed
// with each of them.
struct Ray {
  V3 mid;
  V3 half;
  V3 half_abs;
  double delta = 0.0;

  void Set(const V3& o, const V3& q, double allowance) {
    mid = 0.5 * (o + q);
    half = 0.5 * (q - o);
    half_abs = Abs3(half);
    delta = allowance;
  }

  bool Overlaps(const BvhNode& node) const {
    const V3 box_lo{node.lo[0], node.lo[1], node.lo[2]};
    const V3 box_hi{node.hi[0], node.hi[1], node.hi[2]};
    const V3 c = 0.5 * (box_lo + box_hi);
    const V3 h = 0.5 * (box_hi - box_lo) + V3{delta, delta, delta};
    const V3 w = mid - c;
    if (std::fabs(w.x) > h.x + half_abs.x) return false;
    if (std::fabs(w.y) > h.y + half_abs.y) return false;
    if (std::fabs(w.z) > h.z + half_abs.z) return false;
    if (std::fabs(w.y * half.z - w.z * half.y) > h.y * half_abs.z + h.z * half_abs.y) return false;
    if (std::fabs(w.z * half.x - w.x * half.z) > h.x * half_abs.z + h.z * half_abs.x) return false;
    if (std::fabs(w.x * half.y - w.y * half.x) > h.x * half_abs.y + h.y * half_abs.x) return false;
    return true;
  }
};

}  // namespace wireview::hidden
