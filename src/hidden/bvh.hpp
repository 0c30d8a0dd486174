#pragma once

// A bounding-volume hierarchy over one object's faces, in the object's own
// coordinates: built once per scene, read by every thread of every frame.

#include <cstdint>
#include <vector>

#include "scene/scene.hpp"

namespace wireview::hidden {

// A box of the hierarchy, by its centre and half sizes (taken in float from
// its corners, once, for the box tests). A leaf (count > 0) holds the
// triangles [first, first + count); an inner node's children are the next
// node and the node `first`.
struct BvhNode {
  float centre[3];
  float half[3];
  std::int32_t first;
  std::int32_t count;
};
static_assert(sizeof(BvhNode) == 32);

// A face as the queries read it: its corners (the object's float points), its
// normal (v1 − v0) × (v2 − v0) taken in double from them, and the indices of
// its corners, for the faces that never hide an edge or a dot of their own.
struct BvhTriangle {
  double n[3];
  float p[3][3];
  std::int16_t corner[3];
};

struct FaceBvh {
  std::vector<BvhNode> nodes;          // nodes[0] is the root; empty when no face can hide
  std::vector<BvhTriangle> triangles;  // in the order of the leaves
  // The largest magnitude of any coordinate of the root box: the scale of the
  // object's own coordinates, for the rounding allowance of the box tests.
  double extent = 0.0;
};

// The hierarchy of the object's faces, leaving out those that can hide
// nothing: a face of no area (corners on one line, exactly, in float), one
// with a corner out of the object's points, or one with a corner not finite.
FaceBvh BuildFaceBvh(const SceneObject& object);

// The deepest a hierarchy gets: past a depth of 48 splits are at the median,
// so no more than 48 + 32 levels.
inline constexpr int kBvhMaxDepth = 80;

}  // namespace wireview::hidden
