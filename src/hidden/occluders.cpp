#include "hidden/occluders.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "hidden/bvh.hpp"
#include "hidden/vec3.hpp"
#include "hidden/wedge.hpp"
#include "support/parallel_loop.hpp"

namespace wireview {

using hidden::BvhNode;
using hidden::BvhTriangle;
using hidden::FaceBvh;
using hidden::V3;

namespace {

constexpr double kOneMinusMargin = 1.0 - kHiddenMargin;

// How far a piece's ends may lie off the line of its edge, relative to the
// magnitudes of the coordinates they were rounded in: a frame's segment ends
// are float positions, each within a few units of the last place of the
// exact point on the edge. 1e-6 is some sixteen such units.
constexpr double kOffLine = 1e-6;
// The rounding of the box tests, relative to the magnitudes they work with.
constexpr double kBoxRounding = 1e-12;

V3 ToV3(const Vector& v) { return {v.x, v.y, v.z}; }
V3 ToV3(const ScenePoint& p) { return {p.x, p.y, p.z}; }
V3 ToV3(const LocalPoint& p) { return {p.x, p.y, p.z}; }
V3 Corner(const BvhTriangle& t, int i) { return {t.p[i][0], t.p[i][1], t.p[i][2]}; }

}  // namespace

// ---------------------------------------------------------------------------
// Occluders

struct Occluders::Impl {
  std::array<FaceBvh, kSlotCount> objects;
  bool empty = true;
};

Occluders::Occluders() : impl_(std::make_unique<Impl>()) {}

Occluders::Occluders(const SceneTable& objects) : impl_(std::make_unique<Impl>()) {
  std::array<int, kSlotCount> with_faces{};
  std::size_t count = 0;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (!objects[static_cast<std::size_t>(slot)].Faces.empty()) with_faces[count++] = slot;
  }
  // Objects apart from one another: a big model split over many slots builds
  // on all the threads.
  ParallelLoop(count, [&](std::size_t i) {
    const auto slot = static_cast<std::size_t>(with_faces[i]);
    impl_->objects[slot] = hidden::BuildFaceBvh(objects[slot]);
  });
  for (const FaceBvh& bvh : impl_->objects) impl_->empty = impl_->empty && bvh.nodes.empty();
}

Occluders::~Occluders() = default;
Occluders::Occluders(Occluders&&) noexcept = default;
Occluders& Occluders::operator=(Occluders&&) noexcept = default;

bool Occluders::empty() const { return impl_->empty; }

// ---------------------------------------------------------------------------
// OcclusionFrame

OcclusionFrame::OcclusionFrame(const Occluders& occluders, const SceneTable& objects, const Vector& eye)
    : occluders_(occluders), objects_(objects), eye_(eye) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const SceneObject& object = objects[static_cast<std::size_t>(slot)];
    offsets_[static_cast<std::size_t>(slot)] =
        Vector{object.Pos.x - eye.x, object.Pos.y - eye.y, object.Pos.z - eye.z};
    if (object.Visible && !occluders.impl().objects[static_cast<std::size_t>(slot)].nodes.empty()) {
      hiding_[static_cast<std::size_t>(hiding_count_++)] = slot;
    }
  }
}

// ---------------------------------------------------------------------------
// OcclusionQuery

namespace {

// A face that may hide part of the edge begun last, as four functions of a
// point p relative to the eye, each linear in p: the face hides p exactly when
// the depth is positive and the sides are not negative. A face is closed: a
// ray through the side two faces share crosses both. The side function of
// that side is the one of either face negated exactly (the same products,
// subtracted the other way round), so a ray passes no crack between them,
// however the numbers round.
//   depth:  sD·(1 − margin)·(n · p) − |D|   (the crossing is nearer the eye)
//   side i: sD·(v_i × v_{i+1}) · p          (the ray passes inside side i)
// where v are the corners relative to the eye, n = (v1 − v0) × (v2 − v0),
// D = n · v0 = det(v0, v1, v2) and sD its sign. Along a piece from a to b each
// is linear in the piece's parameter, so the face hides an interval of it.
struct Candidate {
  V3 k[4];      // k[0] depth, k[1..3] the sides
  double d;     // |D|, the depth function's constant
  double t_lo;  // where on the edge's line (0 at point j, 1 at point k) the
  double t_hi;  // face may hide anything near it: outside, never
};

// The candidate of face t of an object whose Pos is `offset` from the eye;
// false when the face hides nothing from this eye (seen edge-on, or the
// numbers overflow).
bool MakeCandidate(const BvhTriangle& t, const V3& offset, Candidate& c) {
  const V3 v0 = offset + Corner(t, 0);
  const V3 v1 = offset + Corner(t, 1);
  const V3 v2 = offset + Corner(t, 2);
  const V3 n{t.n[0], t.n[1], t.n[2]};
  const double det = Dot3(n, v0);
  if (det == 0.0) return false;
  const double sign = det > 0.0 ? 1.0 : -1.0;
  c.k[0] = (sign * kOneMinusMargin) * n;
  c.k[1] = sign * Cross3(v0, v1);
  c.k[2] = sign * Cross3(v1, v2);
  c.k[3] = sign * Cross3(v2, v0);
  c.d = std::fabs(det);
  double sum = c.d;
  for (const V3& k : c.k) sum += Norm1(k);
  return std::isfinite(sum);
}

// Narrows (lo, hi) to where the linear function with values fa at 0 and fb at
// 1 exceeds −tol; false when nothing is left.
bool NarrowLoosely(double fa, double fb, double tol, double& lo, double& hi) {
  const double ga = fa + tol;
  const double slope = (fb + tol) - ga;
  if (slope > 0.0) {
    lo = std::max(lo, -ga / slope);
  } else if (slope < 0.0) {
    hi = std::min(hi, -ga / slope);
  } else if (!(ga >= 0.0)) {
    return false;
  }
  return lo < hi;
}

// Narrows (lo, hi) within [0, 1] to where the linear function with values fa
// at 0 and fb at 1 is positive (`closed`: or zero); false when nothing is
// left. The root lies in [0, 1]: fa and fb have different signs, so
// |fa − fb| ≥ |fa|, rounded too.
template <bool closed>
bool Narrow(double fa, double fb, double& lo, double& hi) {
  const bool in_a = closed ? fa >= 0.0 : fa > 0.0;
  const bool in_b = closed ? fb >= 0.0 : fb > 0.0;
  if (in_a) {
    if (!in_b) hi = std::min(hi, fa / (fa - fb));
  } else if (in_b) {
    lo = std::max(lo, fa / (fa - fb));
  } else {
    return false;
  }
  return lo < hi;
}

bool HasCorner(const BvhTriangle& t, int j) {
  return t.corner[0] == j || t.corner[1] == j || t.corner[2] == j;
}

}  // namespace

struct OcclusionQuery::Impl {
  std::vector<Candidate> candidates;
  std::vector<HiddenSpan> spans;
  std::array<std::int32_t, hidden::kBvhMaxDepth + 8> stack{};
  // The edge begun last, relative to the eye.
  V3 offset;              // its object's Pos
  V3 a0;                  // its point j
  V3 t_dir;               // (b0 − a0) / |b0 − a0|², which gives a point's place on the line
  std::size_t first = 0;  // the candidate to try first: the last that hid a whole piece

  // Calls visit(node) for the leaves of `bvh` whose boxes `shape` overlaps.
  template <typename Shape, typename Visit>
  void Traverse(const FaceBvh& bvh, const Shape& shape, Visit&& visit) {
    std::size_t top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const BvhNode& node = bvh.nodes[static_cast<std::size_t>(stack[--top])];
      if (!shape.Overlaps(node)) continue;
      if (node.count > 0) {
        if (visit(node)) return;
        continue;
      }
      const auto self = static_cast<std::int32_t>(&node - bvh.nodes.data());
      stack[top++] = node.first;
      stack[top++] = self + 1;
    }
  }
};

OcclusionQuery::OcclusionQuery() : impl_(std::make_unique<Impl>()) {}
OcclusionQuery::~OcclusionQuery() = default;
OcclusionQuery::OcclusionQuery(OcclusionQuery&&) noexcept = default;
OcclusionQuery& OcclusionQuery::operator=(OcclusionQuery&&) noexcept = default;

void OcclusionQuery::BeginEdge(const OcclusionFrame& frame, int slot, int j, int k) {
  Impl& q = *impl_;
  q.candidates.clear();
  q.first = 0;
  const SceneObject& object = frame.objects()[static_cast<std::size_t>(slot)];
  const V3 pj = ToV3(object.Points[static_cast<std::size_t>(j)]);
  const V3 pk = ToV3(object.Points[static_cast<std::size_t>(k)]);
  q.offset = ToV3(frame.offset(slot));
  const V3 a0 = q.offset + pj;
  const V3 b0 = q.offset + pk;
  q.a0 = a0;
  const V3 dir = b0 - a0;
  const double length2 = Dot3(dir, dir);
  q.t_dir = length2 > 0.0 && std::isfinite(length2) ? (1.0 / length2) * dir : V3{};
  if (frame.hiding().empty() || !Finite3(a0) || !Finite3(b0)) return;

  // The distance within which the pieces of this edge lie around its line.
  const double near = kOffLine * (((NormMax(pj) + NormMax(pk)) + NormMax(a0)) + NormMax(b0));
  const double length = std::sqrt(length2);
  const double tau = length > near ? near / length : 1.0;
  const Occluders::Impl& occluders = frame.occluders().impl();
  hidden::Wedge wedge;
  for (const int h : frame.hiding()) {
    const FaceBvh& bvh = occluders.objects[static_cast<std::size_t>(h)];
    const V3 off = ToV3(frame.offset(h));
    const double allowance =
        near + kBoxRounding * ((bvh.extent + NormMax(off)) + (NormMax(a0) + NormMax(b0)));
    // The wedge in the hiding object's own coordinates: x − off.
    wedge.Set(V3{} - off, a0 - off, b0 - off, allowance);
    const bool own = h == slot;
    q.Traverse(bvh, wedge, [&](const BvhNode& leaf) {
      const auto end = static_cast<std::size_t>(leaf.first + leaf.count);
      for (auto i = static_cast<std::size_t>(leaf.first); i < end; ++i) {
        const BvhTriangle& t = bvh.triangles[i];
        if (own && HasCorner(t, j) && HasCorner(t, k)) continue;  // the edge is its side
        Candidate c;
        if (!MakeCandidate(t, off, c)) continue;
        double lo = -tau;
        double hi = 1.0 + tau;
        bool kept =
            NarrowLoosely(Dot3(c.k[0], a0) - c.d, Dot3(c.k[0], b0) - c.d, Norm1(c.k[0]) * near, lo, hi);
        for (int s = 1; kept && s < 4; ++s) {
          kept = NarrowLoosely(Dot3(c.k[s], a0), Dot3(c.k[s], b0), Norm1(c.k[s]) * near, lo, hi);
        }
        if (!kept) continue;
        if (length2 == 0.0) {
          lo = -std::numeric_limits<double>::infinity();
          hi = std::numeric_limits<double>::infinity();
        }
        c.t_lo = lo;
        c.t_hi = hi;
        q.candidates.push_back(c);
      }
      return false;
    });
  }
}

std::span<const HiddenSpan> OcclusionQuery::HiddenParts(const LocalPoint& a, const LocalPoint& b) {
  Impl& q = *impl_;
  q.spans.clear();
  const std::size_t count = q.candidates.size();
  if (count == 0) return {};
  const V3 pa = q.offset + ToV3(a);
  const V3 pb = q.offset + ToV3(b);
  if (!Finite3(pa) || !Finite3(pb)) return {};
  const double ta = Dot3(pa - q.a0, q.t_dir);
  const double tb = Dot3(pb - q.a0, q.t_dir);
  const double t_lo = std::min(ta, tb);
  const double t_hi = std::max(ta, tb);
  for (std::size_t r = 0; r < count; ++r) {
    std::size_t i = q.first + r;
    if (i >= count) i -= count;
    const Candidate& c = q.candidates[i];
    if (c.t_hi < t_lo || c.t_lo > t_hi) continue;
    double lo = 0.0;
    double hi = 1.0;
    bool hides = Narrow<false>(Dot3(c.k[0], pa) - c.d, Dot3(c.k[0], pb) - c.d, lo, hi);
    for (int s = 1; hides && s < 4; ++s) hides = Narrow<true>(Dot3(c.k[s], pa), Dot3(c.k[s], pb), lo, hi);
    if (!hides) continue;
    if (lo <= 0.0 && hi >= 1.0) {
      // One face hides the whole piece: nothing else matters.
      q.first = i;
      q.spans.clear();
      q.spans.push_back(HiddenSpan{0.0, 1.0});
      return q.spans;
    }
    q.spans.push_back(HiddenSpan{lo, hi});
  }
  if (q.spans.size() > 1) {
    std::sort(q.spans.begin(), q.spans.end(),
              [](const HiddenSpan& x, const HiddenSpan& y) { return x.from < y.from; });
    std::size_t kept = 0;
    for (std::size_t i = 1; i < q.spans.size(); ++i) {
      if (q.spans[i].from <= q.spans[kept].to) {
        q.spans[kept].to = std::max(q.spans[kept].to, q.spans[i].to);
      } else {
        q.spans[++kept] = q.spans[i];
      }
    }
    q.spans.resize(kept + 1);
  }
  return q.spans;
}

bool OcclusionQuery::PointHidden(const OcclusionFrame& frame, int slot, int j) {
  Impl& q = *impl_;
  const SceneObject& object = frame.objects()[static_cast<std::size_t>(slot)];
  const V3 p = ToV3(frame.offset(slot)) + ToV3(object.Points[static_cast<std::size_t>(j)]);
  if (!Finite3(p)) return false;
  const Occluders::Impl& occluders = frame.occluders().impl();
  hidden::Ray ray;
  bool hidden = false;
  for (const int h : frame.hiding()) {
    const FaceBvh& bvh = occluders.objects[static_cast<std::size_t>(h)];
    const V3 off = ToV3(frame.offset(h));
    ray.Set(V3{} - off, p - off, kBoxRounding * ((bvh.extent + NormMax(off)) + NormMax(p)));
    const bool own = h == slot;
    q.Traverse(bvh, ray, [&](const BvhNode& leaf) {
      const auto end = static_cast<std::size_t>(leaf.first + leaf.count);
      for (auto i = static_cast<std::size_t>(leaf.first); i < end; ++i) {
        const BvhTriangle& t = bvh.triangles[i];
        if (own && HasCorner(t, j)) continue;  // the point is its corner
        Candidate c;
        if (!MakeCandidate(t, off, c)) continue;
        if (Dot3(c.k[0], p) - c.d > 0.0 && Dot3(c.k[1], p) >= 0.0 && Dot3(c.k[2], p) >= 0.0 &&
            Dot3(c.k[3], p) >= 0.0) {
          hidden = true;
          return true;
        }
      }
      return false;
    });
    if (hidden) return true;
  }
  return false;
}

}  // namespace wireview
