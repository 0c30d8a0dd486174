#pragma once

// Which edges and dots a frame draws under each edge mode.
//
// An edge (a link) of an object with faces is:
// - a line when no face of the object has it as a side (a segment of the file),
// - a border when one face has it, or a seam of more than two faces,
// - a crease when exactly two faces have it and their normals differ by more
//   than the crease angle,
// - a silhouette, judged every frame in world coordinates from the eye E, when
//   exactly two faces have it and their third corners lie on the same side of
//   the plane through E and the edge (or on it): seen from the eye, the
//   surface folds back at the edge, so one face faces the eye and the other
//   faces away, whichever way round the file wound them.
// EdgeMode::All draws every edge; Feature the lines, borders and creases;
// Outline those and the silhouettes. Under Feature and Outline the corners of
// faces get no dots (a dense mesh's dots alone make a blob); points that are
// corners of no face keep theirs. An object without faces draws every edge
// and dot in every mode.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "math/vector.hpp"
#include "scene/drawing_style.hpp"
#include "scene/scene.hpp"

namespace wireview {

// What the faces say of every link of a scene, built once per scene (the
// points, links and faces must not change while it is in use; objects may
// move by their Pos). Links are numbered per object in the frame's order:
// point by point, each point's targets in increasing order.
class EdgeFaces {
 public:
  EdgeFaces();
  EdgeFaces(const SceneTable& objects, double crease_degrees);
  ~EdgeFaces();
  EdgeFaces(EdgeFaces&&) noexcept;
  EdgeFaces& operator=(EdgeFaces&&) noexcept;

  // No object has a face: every mode draws what EdgeMode::All draws.
  bool empty() const;

  struct Impl;
  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// One frame's choice of edges and dots. It keeps its memory from frame to
// frame.
class EdgeChoice {
 public:
  EdgeChoice();
  ~EdgeChoice();
  EdgeChoice(EdgeChoice&&) noexcept;
  EdgeChoice& operator=(EdgeChoice&&) noexcept;

  // Chooses for the frame seen from `eye` (world coordinates), each object
  // where its Pos now puts it; the silhouettes are judged in parallel.
  void Choose(const EdgeFaces& faces, const SceneTable& objects, const Vector& eye, EdgeMode mode);

  // Whether everything is drawn (EdgeMode::All, or a scene without faces):
  // the frame then need not ask.
  bool all() const;
  // The link's number in its object: point j's first link plus the edge's
  // place among j's targets.
  std::size_t FirstLink(int slot, std::size_t point) const;
  // Whether link `link` of the object in slot `slot` is drawn.
  bool EdgeDrawn(int slot, std::size_t link) const;
  // Whether point `point` of the object in slot `slot` gets its dot (and
  // label).
  bool DotDrawn(int slot, std::size_t point) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace wireview
