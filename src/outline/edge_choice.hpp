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
//
// A link's faces are the faces of its object that have both its points as
// corners. A face's corners are three different points, so a link from a
// point to itself is a side of no face: a line. Faces whose corners are not
// three different points of the object are left out. The two faces of an
// edge from j to k, with third corners x and y, have their normals taken as
// (Pk − Pj) × (Px − Pj) and (Pj − Pk) × (Py − Pk): oriented consistently
// across the edge whatever the file's winding, so that the angle between them
// is the surface's bend. A face of no area (a zero normal) makes no crease.
// The crease angle is taken between 0 and 180 degrees (a value outside is
// taken as the nearer end; NaN makes no crease).
//
// The silhouette's rule is sign(det(Pj − E, Pk − E, x − E)) ·
// sign(det(Pj − E, Pk − E, y − E)) >= 0, the points in world coordinates
// (Pos + the point, in double); the determinant is (a × b) · c. It reads the
// same for a link from j to k and one from k to j.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "math/vector.hpp"
#include "scene/drawing_style.hpp"
#include "scene/scene.hpp"

namespace wireview {

// What the faces of its object make of a link.
enum class EdgeKind : std::uint8_t {
  Line,       // no face has it
  Border,     // one face, or more than two
  Crease,     // two faces, bent by more than the crease angle
  Candidate,  // two faces: a silhouette in the frames that see it fold back
};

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
  // The crease angle it was built with, in degrees, within 0 to 180.
  double crease_degrees() const;
  // What link `link` of the object in slot `slot` is (an object without
  // faces has only lines). Only for a scene that is not empty().
  EdgeKind Kind(int slot, std::size_t link) const;
  // The links of the object in slot `slot` (0 for an unallocated one). Only
  // for a scene that is not empty().
  std::size_t LinkCount(int slot) const;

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
  // where its Pos now puts it; the silhouettes of visible objects are judged
  // in parallel (an object that is not visible keeps its lines, borders and
  // creases only). `faces` must outlive the frame's questions. Under
  // EdgeMode::All, or for an empty() scene, it does nothing but say all().
  void Choose(const EdgeFaces& faces, const SceneTable& objects, const Vector& eye, EdgeMode mode);

  // Whether everything is drawn (EdgeMode::All, or a scene without faces):
  // the frame then need not ask, and the questions below are not to be
  // asked. They may be asked from many threads at once.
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
