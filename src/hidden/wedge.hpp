#pragma once

// Conservative overlap tests of the hierarchy's boxes: against the triangle
// of rays from the eye to an edge (the wedge), and against the segment from
// the eye to a point. Each keeps every box that comes within `delta` of the
// wedge or segment; it may keep more.

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "hidden/bvh.hpp"
#include "hidden/vec3.hpp"

namespace wireview::hidden {

// A convex shape (a triangle or a segment) prepared for box tests by its
// separating axes: up to twelve directions a, each with the most its
// vertices reach along it. A box lies apart from the shape when along some
// axis the least it reaches exceeds that: a·c − |a|·h > t for its centre c
// and half sizes h. The twelve tests run four at a time in float: each axis
// has unit length and each bound allows for the rounding, so that no box
// within `delta` of the shape is ever found apart.
//
// The axes are found once per shape; Place then moves the bounds into the
// coordinates of each object whose boxes are tested (x − offset).
class SeparatingAxes {
 public:
  // The triangle w0 w1 w2: its normal both ways and the outward normals of
  // its sides within its plane (the side w1 w2 first: the far side of a
  // wedge), then the three axes of the boxes both ways. The axes that part
  // most boxes from a thin triangle come first, for the early rejection.
  void SetTriangle(const V3& w0, const V3& w1, const V3& w2) {
    count_ = 0;
    const V3 w[3] = {w0, w1, w2};
    const V3 e[3] = {w1 - w0, w2 - w1, w0 - w2};
    const V3 n = Cross3(e[0], w2 - w0);
    Add(n, w, 3);
    Add(V3{} - n, w, 3);
    Add(Cross3(e[1], n), w, 3);
    Add(Cross3(e[0], n), w, 3);
    Add(Cross3(e[2], n), w, 3);
    AddBoxAxes(w, 3);
    End();
  }

  // The segment from o to q: its direction crossed with each axis of the
  // boxes, both ways (those part most boxes from it), then the axes of the
  // boxes both ways.
  void SetSegment(const V3& o, const V3& q) {
    count_ = 0;
    const V3 w[2] = {o, q};
    const V3 d = q - o;
    const V3 axes[3] = {{0, -d.z, d.y}, {d.z, 0, -d.x}, {-d.y, d.x, 0}};
    for (const V3& a : axes) {
      Add(a, w, 2);
      Add(V3{} - a, w, 2);
    }
    AddBoxAxes(w, 2);
    End();
  }

  // The bounds for boxes of an object at `offset` from the shape's origin:
  // `scale` is the largest magnitude about (the shape's, the offset's, the
  // boxes'), for the rounding of the float tests.
  void Place(const V3& offset, double scale, double delta) {
    const double allowance = delta + kFloatRounding * scale;
    for (int i = 0; i < count_; ++i) {
      bound_[i / 4][i % 4] = static_cast<float>((reach_[i] - Dot3(unit_[i], offset)) + allowance);
    }
  }

  // Whether the box may come within `delta`: false as soon as a group of four
  // axes parts it, the first group most often.
  bool Overlaps(const BvhNode& node) const {
    const float cx = node.centre[0];
    const float cy = node.centre[1];
    const float cz = node.centre[2];
    const float hx = node.half[0];
    const float hy = node.half[1];
    const float hz = node.half[2];
    for (int g = 0; g < kGroups; ++g) {
      const Floats reach =
          (ax_[g] * cx + ay_[g] * cy + az_[g] * cz) - (bx_[g] * hx + by_[g] * hy + bz_[g] * hz);
      if (AnyAbove(reach, bound_[g])) return false;
    }
    return true;
  }

 private:
  using Floats = float __attribute__((vector_size(16)));
  using Lanes = int __attribute__((vector_size(16)));

  // Whether some lane of x exceeds the same lane of y.
  static bool AnyAbove(const Floats& x, const Floats& y) {
#if defined(__SSE__)
    return _mm_movemask_ps(_mm_cmpgt_ps(x, y)) != 0;
#else
    const Lanes above = x > y;
    return (above[0] | above[1] | above[2] | above[3]) != 0;
#endif
  }
  static constexpr int kGroups = 3;
  static constexpr int kAxes = 4 * kGroups;
  // The rounding of the float tests, relative to the magnitudes about.
  static constexpr double kFloatRounding = 4e-6;

  // The axes of the boxes both ways: unit already, and each vertex's reach
  // along one is a coordinate, so no length or product is taken.
  void AddBoxAxes(const V3* w, int n) {
    double lo[3] = {w[0].x, w[0].y, w[0].z};
    double hi[3] = {w[0].x, w[0].y, w[0].z};
    for (int i = 1; i < n; ++i) {
      const double c[3] = {w[i].x, w[i].y, w[i].z};
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], c[a]);
        hi[a] = std::max(hi[a], c[a]);
      }
    }
    for (int a = 0; a < 3; ++a) {
      const V3 unit{a == 0 ? 1.0 : 0.0, a == 1 ? 1.0 : 0.0, a == 2 ? 1.0 : 0.0};
      Store(unit, hi[a]);
      Store(V3{} - unit, -lo[a]);
    }
  }

  // The axis a, scaled to unit length; an axis of no length or beyond
  // measure tells nothing and is left out.
  void Add(const V3& a, const V3* w, int n) {
    const double length = Length3(a);
    if (!(length > 0.0) || !std::isfinite(length) || count_ == kAxes) return;
    const V3 unit = (1.0 / length) * a;
    double reach = Dot3(unit, w[0]);
    for (int i = 1; i < n; ++i) reach = std::max(reach, Dot3(unit, w[i]));
    Store(unit, reach);
  }

  // The unit axis `unit` that the shape reaches `reach` along.
  void Store(const V3& unit, double reach) {
    if (count_ == kAxes) return;
    const int g = count_ / 4;
    const int lane = count_ % 4;
    unit_[count_] = unit;
    reach_[count_] = reach;
    ax_[g][lane] = static_cast<float>(unit.x);
    ay_[g][lane] = static_cast<float>(unit.y);
    az_[g][lane] = static_cast<float>(unit.z);
    bx_[g][lane] = static_cast<float>(std::fabs(unit.x));
    by_[g][lane] = static_cast<float>(std::fabs(unit.y));
    bz_[g][lane] = static_cast<float>(std::fabs(unit.z));
    ++count_;
  }

  // The lanes left over test nothing: 0 > a bound of +∞ never holds.
  void End() {
    for (int i = count_; i < kAxes; ++i) {
      const int g = i / 4;
      const int lane = i % 4;
      ax_[g][lane] = ay_[g][lane] = az_[g][lane] = 0.0F;
      bx_[g][lane] = by_[g][lane] = bz_[g][lane] = 0.0F;
      bound_[g][lane] = std::numeric_limits<float>::infinity();
    }
  }

  Floats ax_[kGroups];
  Floats ay_[kGroups];
  Floats az_[kGroups];
  Floats bx_[kGroups];
  Floats by_[kGroups];
  Floats bz_[kGroups];
  Floats bound_[kGroups];
  V3 unit_[kAxes];
  double reach_[kAxes] = {};
  int count_ = 0;
};

}  // namespace wireview::hidden
