#pragma once

#include <memory>

#include "math/vector.hpp"
#include "scene/scene.hpp"

namespace wireview::testing {

// A closed torus grid of rings × sides points, its axis tilted from the view
// direction, centred on `centre`. Each point (ring i, side j) has
// edges_per_point directed edges, to (i+1, j), (i, j+1), (i+1, j+1) and then
// (i+1, j−1), all wrapping round: 3 make a triangulated mesh. The colours
// blend around the grid; labels are empty unless `labels` is set.
struct TorusShape {
  int rings = 20;
  int sides = 10;
  int edges_per_point = 3;
  Vector centre{0, 0, 3};
  double major_radius = 0.7;
  double minor_radius = 0.3;
  double tilt_degrees = 60;
  bool labels = false;
  // The faces of the grid's quads, each split along its (i+1, j+1) diagonal.
  bool faces = false;
};

// Fills `slot` with the torus and makes it visible.
void AddTorus(SceneTable& objects, int slot, const TorusShape& shape);

// `table` as a scene in which nothing flies, as an imported model is.
std::unique_ptr<Scene> AsScene(std::unique_ptr<SceneTable> table);

// A stand-in for the bunny until its scene file is in the tree: a
// bunny-sized mesh (1,848 points, 5,544 edges; the bunny has 1,839 and
// 5,511) about 2 units across, 3 units in front of the start camera.
std::unique_ptr<SceneTable> BunnySizedStandIn();

// Two tori side by side in front of the start camera: 25,000 points and
// 100,000 edges, about a million projections a frame.
std::unique_ptr<SceneTable> HundredThousandEdges();

// The same two tori with the two triangles of every quad of their grids as
// faces: the points and links are HundredThousandEdges()'s.
std::unique_ptr<SceneTable> HundredThousandEdgesWithFaces();

// A latitude-longitude sphere about `centre` (its objects' Pos): a point at
// each pole, rings − 1 circles of `sides` points between them, and the quads
// between circles split along a diagonal (the triangles at the poles as they
// are). The links are the quads' sides and diagonals. A sphere of more points
// than one object holds is cut into bands of whole circles over consecutive
// slots, each band holding the circle below it as well, so that the bands'
// faces meet without a gap.
struct SphereShape {
  int rings = 16;
  int sides = 24;
  Vector centre{0, 0, 3};
  double radius = 1.0;
};

// Fills slots from `first_slot` on with the sphere, visible; returns the
// number of slots it took.
int AddLatLongSphere(SceneTable& objects, int first_slot, const SphereShape& shape);

// The sphere of a million edges: 560 rings of 600 sides (335,402 points, the
// circles between bands held twice,
// 670,800 triangles, 1,006,200 edges) over 11 slots, radius 1, about the
// origin.
std::unique_ptr<SceneTable> MillionEdgeSphere();

// A box of half sizes `half` about `centre` (its Pos) in `slot`: 8 points,
// its 12 edges as links and 2 triangles on each side as faces; visible.
void AddBox(SceneTable& objects, int slot, const Vector& centre, const Vector& half);

}  // namespace wireview::testing
