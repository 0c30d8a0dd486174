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
    if (!objects[static_cast<std::size_t>(slot)].faces.empty()) with_faces[count++] = slot;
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

// A face hides a point p (relative to the eye) when four functions of p, each
// linear in p, say so: the depth is positive and the sides are not negative
//   depth:  sD·(1 − margin)·(n · p) − |D|   (the crossing is nearer the eye)
//   side i: sD·(v_i × v_{i+1}) · p          (the ray passes inside side i)
// where v are the corners relative to the eye, n = (v1 − v0) × (v2 − v0),
// D = n · v0 = det(v0, v1, v2) and sD its sign. Behind the eye the three sides
// are never all non-negative. A face is closed: a ray through the side two
// faces share crosses both. That side's function is the one of either face
// negated exactly (the same products, subtracted the other way round), so no
// ray slips between them, however the numbers round.
//
// Along a segment from a to b each function is linear in the segment's
// parameter, so each face hides one interval of it.

// Narrows (lo, hi) within [0, 1] to where the linear function with values fa
// at 0 and fb at 1 is positive (Closed: or zero); false when nothing is
// left. The root lies in [0, 1]: fa and fb have different signs, so
// |fa − fb| ≥ |fa|, rounded too.
template <bool Closed>
[[gnu::always_inline]] inline bool Narrow(double fa, double fb, double& lo, double& hi) {
  const bool in_a = Closed ? fa >= 0.0 : fa > 0.0;
  const bool in_b = Closed ? fb >= 0.0 : fb > 0.0;
  if (in_a) {
    if (!in_b) hi = std::min(hi, fa / (fa - fb));
  } else if (in_b) {
    lo = std::max(lo, fa / (fa - fb));
  } else {
    return false;
  }
  return lo < hi;
}

// The interval (lo, hi) of the segment from a to b (relative to the eye) that
// face t of an object `offset` from the eye hides; false when none. The
// cheapest tests come first: the depth needs no cross product.
[[gnu::always_inline]] inline bool FaceHidesPart(const BvhTriangle& t, const V3& offset, const V3& a,
                                                 const V3& b, double& lo, double& hi) {
  const V3 v0 = offset + Corner(t, 0);
  const V3 n{t.n[0], t.n[1], t.n[2]};
  const double det = Dot3(n, v0);
  if (det == 0.0) return false;  // seen edge-on
  const double sign = det > 0.0 ? 1.0 : -1.0;
  const double d = std::fabs(det);
  const V3 depth = (sign * kOneMinusMargin) * n;
  lo = 0.0;
  hi = 1.0;
  if (!Narrow<false>(Dot3(depth, a) - d, Dot3(depth, b) - d, lo, hi)) return false;
  const V3 v1 = offset + Corner(t, 1);
  const V3 c0 = sign * Cross3(v0, v1);
  if (!Narrow<true>(Dot3(c0, a), Dot3(c0, b), lo, hi)) return false;
  const V3 v2 = offset + Corner(t, 2);
  const V3 c1 = sign * Cross3(v1, v2);
  if (!Narrow<true>(Dot3(c1, a), Dot3(c1, b), lo, hi)) return false;
  const V3 c2 = sign * Cross3(v2, v0);
  return Narrow<true>(Dot3(c2, a), Dot3(c2, b), lo, hi);
}

// Whether face t of an object `offset` from the eye hides the point p.
bool FaceHidesPoint(const BvhTriangle& t, const V3& offset, const V3& p) {
  const V3 v0 = offset + Corner(t, 0);
  const V3 n{t.n[0], t.n[1], t.n[2]};
  const double det = Dot3(n, v0);
  if (det == 0.0) return false;
  const double sign = det > 0.0 ? 1.0 : -1.0;
  if (!(Dot3((sign * kOneMinusMargin) * n, p) - std::fabs(det) > 0.0)) return false;
  const V3 v1 = offset + Corner(t, 1);
  if (!(Dot3(sign * Cross3(v0, v1), p) >= 0.0)) return false;
  const V3 v2 = offset + Corner(t, 2);
  if (!(Dot3(sign * Cross3(v1, v2), p) >= 0.0)) return false;
  return Dot3(sign * Cross3(v2, v0), p) >= 0.0;
}

bool HasCorner(const BvhTriangle& t, int j) {
  return t.corner[0] == j || t.corner[1] == j || t.corner[2] == j;
}

// Beyond this magnitude of a position relative to the eye the determinants
// (products of three) could overflow: such a face or point is left unjudged,
// and hides nothing or is seen.
constexpr double kMaxMagnitude = 1e60;

}  // namespace

struct OcclusionQuery::Impl {
  // The hidden parts of the edge begun last, as parameters of the edge from
  // its point j (0) to its point k (1): sorted, disjoint and apart.
  std::vector<HiddenSpan> edge_spans;
  std::vector<HiddenSpan> spans;  // a piece's, as HiddenParts returns them
  std::array<std::int32_t, hidden::kBvhMaxDepth + 8> stack{};
  // The edge begun last, relative to the eye.
  V3 offset;  // its object's Pos
  V3 a0;      // its point j
  V3 t_dir;   // (b0 − a0) / |b0 − a0|²: a point's place along the edge

  // The leaves whose faces hid parts of the last edges hidden whole, tried
  // first on the next edge and dot: neighbouring edges behind a surface are
  // most often hidden by the same few faces or the ones beside them, and
  // then no walk is needed. Any face of a hiding object may be tried: one
  // that hides nothing adds nothing, and the walk would find every part it
  // hides, so the spans are the same either way.
  struct RecentLeaf {
    std::int32_t slot;
    std::int32_t node;
  };
  static constexpr int kRecentLeaves = 8;
  std::array<RecentLeaf, kRecentLeaves> recent{};
  int recent_count = 0;
  int recent_next = 0;                             // the place of the next leaf kept, once all are taken
  std::array<RecentLeaf, kRecentLeaves> hiders{};  // the edge's, as it is worked out
  int hider_count = 0;

  // The r-th leaf kept, the newest first.
  RecentLeaf Recent(int r) const {
    return recent[static_cast<std::size_t>((recent_next - 1 - r + kRecentLeaves) % kRecentLeaves)];
  }

  // No leaf is kept.
  void Forget() {
    recent_count = 0;
    recent_next = 0;
  }

  // Keeps the leaves that hid the edge just worked out among the recent
  // ones, the oldest making room.
  void Remember() {
    for (int h = 0; h < hider_count; ++h) {
      const RecentLeaf leaf = hiders[static_cast<std::size_t>(h)];
      bool known = false;
      for (int r = 0; r < recent_count && !known; ++r) {
        known = recent[static_cast<std::size_t>(r)].slot == leaf.slot &&
                recent[static_cast<std::size_t>(r)].node == leaf.node;
      }
      if (known) continue;
      if (recent_count < kRecentLeaves) {
        recent[static_cast<std::size_t>(recent_count++)] = leaf;
      } else {
        recent[static_cast<std::size_t>(recent_next)] = leaf;
      }
      recent_next = (recent_next + 1) % kRecentLeaves;
    }
  }

  // Adds the part (lo, hi) that a face of leaf `node` of `slot` hides; true
  // when the edge is then hidden whole.
  bool AddHider(int slot, std::size_t node, double lo, double hi) {
    const bool again =
        hider_count > 0 && hiders[static_cast<std::size_t>(hider_count - 1)].slot == slot &&
        hiders[static_cast<std::size_t>(hider_count - 1)].node == static_cast<std::int32_t>(node);
    if (!again && hider_count < kRecentLeaves) {
      hiders[static_cast<std::size_t>(hider_count++)] =
          RecentLeaf{static_cast<std::int32_t>(slot), static_cast<std::int32_t>(node)};
    }
    return AddEdgeSpan(lo, hi);
  }

  // Calls face(slot, node, triangle, offset) for the faces of the recent
  // leaves that the frame still has (their object hides, the leaf is one of
  // its hierarchy's), the newest leaf first, until face returns true; true
  // then. `offset` is the face's object's Pos relative to the eye.
  template <typename Face>
  bool ForEachRecentFace(const OcclusionFrame& frame, Face&& face) const {
    const Occluders::Impl& occluders = frame.occluders().impl();
    const std::span<const int> hiding = frame.hiding();
    for (int r = 0; r < recent_count; ++r) {
      const RecentLeaf tried = Recent(r);
      if (!std::binary_search(hiding.begin(), hiding.end(), tried.slot)) continue;
      const FaceBvh& bvh = occluders.objects[static_cast<std::size_t>(tried.slot)];
      const V3 off = ToV3(frame.offset(tried.slot));
      const auto n = static_cast<std::size_t>(tried.node);
      if (!(NormMax(off) + bvh.extent < kMaxMagnitude) || n >= bvh.nodes.size()) continue;
      const BvhNode& leaf = bvh.nodes[n];
      if (leaf.count <= 0) continue;
      const auto end = static_cast<std::size_t>(leaf.first + leaf.count);
      for (auto i = static_cast<std::size_t>(leaf.first); i < end; ++i) {
        if (face(tried.slot, n, bvh.triangles[i], off)) return true;
      }
    }
    return false;
  }

  // Calls visit(leaf) for the leaves of `bvh` whose boxes `shape` overlaps,
  // until visit returns true; of two children, the one nearer `eye` (in the
  // object's coordinates) first, where a face that hides is likelier.
  template <typename Shape, typename Visit>
  void Traverse(const FaceBvh& bvh, const Shape& shape, const V3& eye, Visit&& visit) {
    const float ex = static_cast<float>(eye.x);
    const float ey = static_cast<float>(eye.y);
    const float ez = static_cast<float>(eye.z);
    const auto distance = [&](const BvhNode& n) {
      const float dx = std::max(std::fabs(n.centre[0] - ex) - n.half[0], 0.0F);
      const float dy = std::max(std::fabs(n.centre[1] - ey) - n.half[1], 0.0F);
      const float dz = std::max(std::fabs(n.centre[2] - ez) - n.half[2], 0.0F);
      return dx * dx + dy * dy + dz * dz;
    };
    // The stack holds nodes whose boxes the shape overlaps: each child is
    // tested before it is pushed, and the two ordered only when both pass.
    if (!shape.Overlaps(bvh.nodes[0])) return;
    std::size_t top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const std::int32_t index = stack[--top];
      const BvhNode& node = bvh.nodes[static_cast<std::size_t>(index)];
      if (node.count > 0) {
        if (visit(node)) return;
        continue;
      }
      const std::int32_t left = index + 1;
      const std::int32_t right = node.first;
      const BvhNode& left_node = bvh.nodes[static_cast<std::size_t>(left)];
      const BvhNode& right_node = bvh.nodes[static_cast<std::size_t>(right)];
      const bool left_in = shape.Overlaps(left_node);
      const bool right_in = shape.Overlaps(right_node);
      if (left_in && right_in) {
        const bool left_first = distance(left_node) <= distance(right_node);
        stack[top++] = left_first ? right : left;
        stack[top++] = left_first ? left : right;
      } else if (left_in) {
        stack[top++] = left;
      } else if (right_in) {
        stack[top++] = right;
      }
    }
  }

  // Adds (lo, hi) to the edge's spans, joining those it meets; true when they
  // then cover the whole edge.
  bool AddEdgeSpan(double lo, double hi) {
    std::size_t i = 0;
    while (i < edge_spans.size() && edge_spans[i].to < lo) ++i;
    std::size_t end = i;
    while (end < edge_spans.size() && edge_spans[end].from <= hi) {
      lo = std::min(lo, edge_spans[end].from);
      hi = std::max(hi, edge_spans[end].to);
      ++end;
    }
    if (end == i) {
      edge_spans.insert(edge_spans.begin() + static_cast<std::ptrdiff_t>(i), HiddenSpan{lo, hi});
    } else {
      edge_spans[i] = HiddenSpan{lo, hi};
      edge_spans.erase(edge_spans.begin() + static_cast<std::ptrdiff_t>(i + 1),
                       edge_spans.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return edge_spans.size() == 1 && edge_spans[0].from <= 0.0 && edge_spans[0].to >= 1.0;
  }
};

OcclusionQuery::OcclusionQuery() : impl_(std::make_unique<Impl>()) {}
OcclusionQuery::~OcclusionQuery() = default;
OcclusionQuery::OcclusionQuery(OcclusionQuery&&) noexcept = default;
OcclusionQuery& OcclusionQuery::operator=(OcclusionQuery&&) noexcept = default;

namespace {

// Where an edge lies relative to the eye, and how a point's place along it
// is found: what BeginEdge and ResumeEdge both set up.
struct EdgeFrame {
  V3 offset;
  V3 a0;
  V3 b0;
  V3 t_dir;
};

EdgeFrame FrameOfEdge(const OcclusionFrame& frame, int slot, int j, int k) {
  const SceneObject& object = frame.objects()[static_cast<std::size_t>(slot)];
  const V3 pj = ToV3(object.Points[static_cast<std::size_t>(j)]);
  const V3 pk = ToV3(object.Points[static_cast<std::size_t>(k)]);
  EdgeFrame e;
  e.offset = ToV3(frame.offset(slot));
  e.a0 = e.offset + pj;
  e.b0 = e.offset + pk;
  const V3 dir = e.b0 - e.a0;
  const double length2 = Dot3(dir, dir);
  e.t_dir = length2 > 0.0 && std::isfinite(length2) ? (1.0 / length2) * dir : V3{};
  return e;
}

}  // namespace

std::span<const HiddenSpan> OcclusionQuery::EdgeParts() const { return impl_->edge_spans; }

bool OcclusionQuery::EdgeHiddenWhole() const {
  const std::vector<HiddenSpan>& spans = impl_->edge_spans;
  return spans.size() == 1 && spans.front().from <= 0.0 && spans.front().to >= 1.0;
}

void OcclusionQuery::ResumeEdge(const OcclusionFrame& frame, int slot, int j, int k,
                                std::span<const HiddenSpan> parts) {
  Impl& q = *impl_;
  const EdgeFrame e = FrameOfEdge(frame, slot, j, k);
  q.offset = e.offset;
  q.a0 = e.a0;
  q.t_dir = e.t_dir;
  q.edge_spans.assign(parts.begin(), parts.end());
}

void OcclusionQuery::BeginEdge(const OcclusionFrame& frame, int slot, int j, int k) {
  Impl& q = *impl_;
  q.edge_spans.clear();
  const EdgeFrame e = FrameOfEdge(frame, slot, j, k);
  q.offset = e.offset;
  const V3 a0 = e.a0;
  const V3 b0 = e.b0;
  q.a0 = a0;
  q.t_dir = e.t_dir;
  const double reach = std::max(NormMax(a0), NormMax(b0));
  if (frame.hiding().empty() || !(reach < kMaxMagnitude)) return;

  const Occluders::Impl& occluders = frame.occluders().impl();
  const std::span<const int> hiding = frame.hiding();
  q.hider_count = 0;
  const bool covered_by_recent =
      q.ForEachRecentFace(frame, [&](int face_slot, std::size_t n, const BvhTriangle& t, const V3& off) {
        if (face_slot == slot && HasCorner(t, j) && HasCorner(t, k)) return false;  // the edge is its side
        double lo = 0.0;
        double hi = 0.0;
        return FaceHidesPart(t, off, a0, b0, lo, hi) && q.AddHider(face_slot, n, lo, hi);
      });
  if (covered_by_recent) return;

  hidden::SeparatingAxes wedge;
  wedge.SetTriangle(V3{}, a0, b0);
  bool covered = false;
  for (const int h : hiding) {
    const FaceBvh& bvh = occluders.objects[static_cast<std::size_t>(h)];
    const V3 off = ToV3(frame.offset(h));
    if (!(NormMax(off) + bvh.extent < kMaxMagnitude)) continue;
    // The wedge in the hiding object's own coordinates (x − off).
    const double scale = (bvh.extent + NormMax(off)) + reach;
    wedge.Place(off, scale, kBoxRounding * scale);
    const bool own = h == slot;
    q.Traverse(bvh, wedge, V3{} - off, [&](const BvhNode& leaf) {
      const auto end = static_cast<std::size_t>(leaf.first + leaf.count);
      for (auto i = static_cast<std::size_t>(leaf.first); i < end; ++i) {
        const BvhTriangle& t = bvh.triangles[i];
        if (own && HasCorner(t, j) && HasCorner(t, k)) continue;  // the edge is its side
        double lo = 0.0;
        double hi = 0.0;
        if (FaceHidesPart(t, off, a0, b0, lo, hi) &&
            q.AddHider(h, static_cast<std::size_t>(&leaf - bvh.nodes.data()), lo, hi)) {
          covered = true;  // hidden whole: no other face matters
          return true;
        }
      }
      return false;
    });
    if (covered) break;
  }
  // Only an edge hidden whole primes the faces tried first: past a visible
  // edge the next is likelier seen too.
  if (!covered) {
    q.Forget();
    return;
  }
  q.Remember();
}

std::span<const HiddenSpan> OcclusionQuery::HiddenParts(const LocalPoint& a, const LocalPoint& b) {
  Impl& q = *impl_;
  q.spans.clear();
  if (q.edge_spans.empty()) return {};
  // The points of the edge the piece stands for: its ends' places along it.
  const V3 pa = q.offset + ToV3(a);
  const V3 pb = q.offset + ToV3(b);
  if (!Finite3(pa) || !Finite3(pb)) return {};
  const double ta = std::clamp(Dot3(pa - q.a0, q.t_dir), 0.0, 1.0);
  const double tb = std::clamp(Dot3(pb - q.a0, q.t_dir), 0.0, 1.0);
  const double t_lo = std::min(ta, tb);
  const double t_hi = std::max(ta, tb);
  if (t_lo == t_hi) {
    for (const HiddenSpan& span : q.edge_spans) {
      if (span.from <= t_lo && t_lo <= span.to) q.spans.push_back(HiddenSpan{0.0, 1.0});
    }
    q.spans.resize(std::min<std::size_t>(q.spans.size(), 1));
    return q.spans;
  }
  const double length = tb - ta;
  for (const HiddenSpan& span : q.edge_spans) {
    const double u = std::max(span.from, t_lo);
    const double v = std::min(span.to, t_hi);
    if (!(u < v)) continue;
    double from = std::clamp((u - ta) / length, 0.0, 1.0);
    double to = std::clamp((v - ta) / length, 0.0, 1.0);
    if (from > to) std::swap(from, to);
    if (!(from < to)) continue;
    q.spans.push_back(HiddenSpan{from, to});
  }
  if (ta > tb) std::reverse(q.spans.begin(), q.spans.end());
  // Spans apart on the edge may meet once scaled to the piece: join them.
  std::size_t kept = 0;
  for (std::size_t i = 1; i < q.spans.size(); ++i) {
    if (q.spans[i].from <= q.spans[kept].to) {
      q.spans[kept].to = std::max(q.spans[kept].to, q.spans[i].to);
    } else {
      q.spans[++kept] = q.spans[i];
    }
  }
  q.spans.resize(std::min(q.spans.size(), kept + 1));
  return q.spans;
}

bool OcclusionQuery::PointHidden(const OcclusionFrame& frame, int slot, int j) {
  Impl& q = *impl_;
  const SceneObject& object = frame.objects()[static_cast<std::size_t>(slot)];
  const V3 p = ToV3(frame.offset(slot)) + ToV3(object.Points[static_cast<std::size_t>(j)]);
  if (!(NormMax(p) < kMaxMagnitude)) return false;
  const Occluders::Impl& occluders = frame.occluders().impl();
  const std::span<const int> hiding = frame.hiding();
  // The faces that hid the edges last hidden whole hide a dot beside them
  // most often; any face that hides it settles the answer.
  const bool hidden_by_recent =
      q.ForEachRecentFace(frame, [&](int face_slot, std::size_t, const BvhTriangle& t, const V3& off) {
        if (face_slot == slot && HasCorner(t, j)) return false;  // the point is its corner
        return FaceHidesPoint(t, off, p);
      });
  if (hidden_by_recent) return true;
  hidden::SeparatingAxes ray;
  ray.SetSegment(V3{}, p);
  bool hidden = false;
  for (const int h : hiding) {
    const FaceBvh& bvh = occluders.objects[static_cast<std::size_t>(h)];
    const V3 off = ToV3(frame.offset(h));
    if (!(NormMax(off) + bvh.extent < kMaxMagnitude)) continue;
    const double scale = (bvh.extent + NormMax(off)) + NormMax(p);
    ray.Place(off, scale, kBoxRounding * scale);
    const bool own = h == slot;
    q.Traverse(bvh, ray, V3{} - off, [&](const BvhNode& leaf) {
      const auto end = static_cast<std::size_t>(leaf.first + leaf.count);
      for (auto i = static_cast<std::size_t>(leaf.first); i < end; ++i) {
        const BvhTriangle& t = bvh.triangles[i];
        if (own && HasCorner(t, j)) continue;  // the point is its corner
        if (FaceHidesPoint(t, off, p)) {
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
