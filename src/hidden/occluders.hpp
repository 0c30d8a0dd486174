#pragma once

// What the faces of a scene hide, exactly.
//
// The rule, in 3-D terms: a point P of an edge, or a point's dot, is hidden
// when the straight segment from the eye E to P crosses a face (a triangle
// of a visible object, its sides included) at a point X nearer the eye than P by more than the
// margin: |X − E| < (1 − kHiddenMargin) · |P − E|. A face never hides an edge
// it has as a side, nor a point it has as a corner; faces behind the eye
// cross no such segment and hide nothing; a face of no area, or one seen
// edge-on, hides nothing. The margin is relative to the eye's distance, so
// the rule does not depend on the scene's scale, and it keeps an edge from
// being hidden by the faces it bounds or touches, whatever the rounding.
// Since it speaks of rays from the eye, it holds under any projection: a
// pixel stands for such a ray.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "math/vector.hpp"
#include "scene/scene.hpp"

namespace wireview {

inline constexpr double kHiddenMargin = 1e-6;

// A position in an object's own coordinates, as a frame's segment ends are.
struct LocalPoint {
  float x = 0.0F;
  float y = 0.0F;
  float z = 0.0F;
};

// A hidden part of a piece from a to b: the points a + s·(b − a) for s
// between `from` and `to`, 0 <= from < to <= 1.
struct HiddenSpan {
  double from = 0.0;
  double to = 0.0;
};

// The faces of a scene, ready for visibility queries: for each object with
// faces, a bounding-volume hierarchy over them in the object's own
// coordinates. Built once per scene: objects move only by their Pos, which
// each frame reads anew. The scene's points and faces must not change while
// it is in use.
class Occluders {
 public:
  Occluders();
  explicit Occluders(const SceneTable& objects);
  ~Occluders();
  Occluders(Occluders&&) noexcept;
  Occluders& operator=(Occluders&&) noexcept;

  // No object has a face: nothing is ever hidden.
  bool empty() const;

  struct Impl;
  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// One frame's view of the occluders: the eye, and the objects that hide
// (visible ones with faces) with their Pos as the frame begins. Read-only
// while the frame's threads query it.
class OcclusionFrame {
 public:
  OcclusionFrame(const Occluders& occluders, const SceneTable& objects, const Vector& eye);

  const Occluders& occluders() const { return occluders_; }
  const SceneTable& objects() const { return objects_; }
  const Vector& eye() const { return eye_; }
  // The slots whose faces hide, in increasing order.
  std::span<const int> hiding() const { return {hiding_.data(), static_cast<std::size_t>(hiding_count_)}; }
  // Pos − eye of the object in `slot`, taken once for the frame.
  const Vector& offset(int slot) const { return offsets_[static_cast<std::size_t>(slot)]; }

 private:
  const Occluders& occluders_;
  const SceneTable& objects_;
  Vector eye_;
  // Fixed arrays, so that a frame's view costs no allocation.
  std::array<int, kSlotCount> hiding_{};
  int hiding_count_ = 0;
  std::array<Vector, kSlotCount> offsets_{};
};

// A thread's working memory for the queries of a frame. One per thread; it
// keeps its memory from query to query and from frame to frame.
class OcclusionQuery {
 public:
  OcclusionQuery();
  ~OcclusionQuery();
  OcclusionQuery(OcclusionQuery&&) noexcept;
  OcclusionQuery& operator=(OcclusionQuery&&) noexcept;

  // Starts the edge from point j to point k of the object in slot `slot`:
  // finds the hidden parts of the whole edge, over the faces that the
  // hierarchies find in the triangle of the eye and the edge.
  void BeginEdge(const OcclusionFrame& frame, int slot, int j, int k);
  // The hidden parts of the piece from a to b of the edge begun last, two
  // positions in its object's coordinates on the edge (its point j, its
  // segment ends, its point k): sorted, disjoint, and apart (spans that touch
  // are joined). Valid until the next call. The piece stands for the points of
  // the edge between a's and b's places along it (their projections onto the
  // edge): a float position rounds a point of the edge, and judging the point
  // it stands for lets every piece of an edge share one exact answer, worked
  // out once by BeginEdge.
  std::span<const HiddenSpan> HiddenParts(const LocalPoint& a, const LocalPoint& b);
  // The hidden parts of the edge begun last, as parameters along it (0 at
  // point j, 1 at point k), sorted and apart; valid until the next BeginEdge
  // or ResumeEdge.
  std::span<const HiddenSpan> EdgeParts() const;
  // Whether the edge begun last is hidden from end to end.
  bool EdgeHiddenWhole() const;
  // Takes up the edge from point j to point k of slot `slot` again with the
  // parts a BeginEdge of it gave (EdgeParts, kept), without looking for them
  // again: HiddenParts then answers exactly as after that BeginEdge.
  void ResumeEdge(const OcclusionFrame& frame, int slot, int j, int k, std::span<const HiddenSpan> parts);
  // Whether point j of the object in slot `slot` is hidden: its dot and label
  // are then not drawn.
  bool PointHidden(const OcclusionFrame& frame, int slot, int j);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace wireview
