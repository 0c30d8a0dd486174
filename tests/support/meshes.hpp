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

}  // namespace wireview::testing
