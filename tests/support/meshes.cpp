/*
 * Builds procedural test meshes (tori, banded spheres and boxes) in slots of a scene table. The
 * three Add functions share one order of work: allocate the slot's points, set them, link them and
 * add faces by index, then mark the object visible. The functions that return a table choose a
 * shape's numbers, call these on a new table and hand it to the caller; AsScene moves such a table
 * into a scene. The torus has its centre added into its point coordinates, while the sphere and
 * the box keep theirs in the object's Pos.
 */
#include "meshes.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace wireview::testing {

void AddTorus(SceneTable& objects, int slot, const TorusShape& shape) {
  const int count = shape.rings * shape.sides;
  // AllocPoints takes the highest index, not the number of points: 20 rings of 10 sides make 200
  // points and an upper index of 199.
  AllocPoints(objects, slot, count - 1);
  const double pi = 3.14159265358979;
  const double tilt = shape.tilt_degrees * pi / 180.0;
  // Wraps both ways round the grid. Adding rings or sides before the remainder keeps an offset of
  // −1 from going negative: with 20 rings of 10 sides, index(0, -1) is 9 and index(20, 0) is 0
  // again.
  const auto index = [&](int ring, int side) {
    return ((ring + shape.rings) % shape.rings) * shape.sides + (side + shape.sides) % shape.sides;
  };
  for (int i = 0; i < shape.rings; ++i) {
    const double a = 2.0 * pi * i / shape.rings;
    for (int j = 0; j < shape.sides; ++j) {
      const double b = 2.0 * pi * j / shape.sides;
      const double radius = shape.major_radius + shape.minor_radius * std::cos(b);
      const double x = radius * std::cos(a);
      const double y = radius * std::sin(a);
      const double z = shape.minor_radius * std::sin(b);
      // Tilted about the x axis, so that the ring is seen at a slant.
      const double ty = y * std::cos(tilt) - z * std::sin(tilt);
      const double tz = y * std::sin(tilt) + z * std::cos(tilt);
      const Colour colour = RGB(255 * i / shape.rings, 255 * j / shape.sides, 255 - 255 * i / shape.rings);
      const std::string label = shape.labels ? std::to_string(index(i, j)) : std::string();
      SetPoint(objects, slot, index(i, j), static_cast<float>(x + shape.centre.x),
               static_cast<float>(ty + shape.centre.y), static_cast<float>(tz + shape.centre.z), colour,
               label);
    }
  }
  // The order matters, since edges_per_point takes the steps from the front; a value above 4 still
  // gives four.
  const int steps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
  for (int i = 0; i < shape.rings; ++i) {
    for (int j = 0; j < shape.sides; ++j) {
      for (int e = 0; e < shape.edges_per_point && e < 4; ++e) {
        LinkPoints(objects, slot, index(i, j), index(i + steps[e][0], j + steps[e][1]));
      }
    }
  }
  // With three or more edges per point, the sides of these triangles are links as well.
  if (shape.faces) {
    for (int i = 0; i < shape.rings; ++i) {
      for (int j = 0; j < shape.sides; ++j) {
        AddFace(objects, slot, index(i, j), index(i + 1, j), index(i + 1, j + 1));
        AddFace(objects, slot, index(i, j), index(i + 1, j + 1), index(i, j + 1));
      }
    }
  }
  SlotAt(objects, slot).Visible = true;
}

// Takes the table over and moves its contents into the new scene. `table` must not be null, as it
// is dereferenced without a check.
std::unique_ptr<Scene> AsScene(std::unique_ptr<SceneTable> table) {
  auto scene = std::make_unique<Scene>();
  scene->Objects = std::move(*table);
  return scene;
}

std::unique_ptr<SceneTable> BunnySizedStandIn() {
  auto objects = std::make_unique<SceneTable>();
  TorusShape shape;
  shape.rings = 56;
  shape.sides = 33;
  AddTorus(*objects, 0, shape);
  return objects;
}

std::unique_ptr<SceneTable> HundredThousandEdges() {
  auto objects = std::make_unique<SceneTable>();
  TorusShape shape;
  shape.rings = 125;
  shape.sides = 100;
  shape.edges_per_point = 4;
  shape.major_radius = 0.45;
  shape.minor_radius = 0.2;
  shape.centre = {-0.5, 0, 3};
  AddTorus(*objects, 0, shape);
  // The shape is reused, so only place and tilt differ: each torus has 125 * 100 = 12,500 points
  // and four links from each.
  shape.centre = {0.5, 0, 3.2};
  shape.tilt_degrees = -50;
  AddTorus(*objects, 1, shape);
  return objects;
}

std::unique_ptr<SceneTable> HundredThousandEdgesWithFaces() {
  auto objects = std::make_unique<SceneTable>();
  TorusShape shape;
  shape.rings = 125;
  shape.sides = 100;
  shape.edges_per_point = 4;
  shape.major_radius = 0.45;
  shape.minor_radius = 0.2;
  shape.centre = {-0.5, 0, 3};
  shape.faces = true;
  AddTorus(*objects, 0, shape);
  shape.centre = {0.5, 0, 3.2};
  shape.tilt_degrees = -50;
  AddTorus(*objects, 1, shape);
  return objects;
}

int AddLatLongSphere(SceneTable& objects, int first_slot, const SphereShape& shape) {
  const double pi = 3.14159265358979;
  // There must be at least 2 rings, or no circle lies between the poles and the loop has nothing
  // to build.
  const int last_circle = shape.rings - 1;  // circles 1 to rings − 1; 0 and rings are the poles
  // Whole circles per band, the circle below included, and room for a pole.
  const int per_band = std::max(1, (kMaxUpper - 1) / shape.sides - 1);
  int slot = first_slot;
  // A band starts on the circle where the one before ended, so it spans up to per_band + 1
  // circles. Even with both poles its upper index stays within kMaxUpper, provided two circles fit
  // in one object. The minimum of 1 for per_band keeps c0 moving forward.
  for (int c0 = 1; c0 <= last_circle; c0 += per_band, ++slot) {
    const int c1 = std::min(c0 + per_band, last_circle);
    const bool north = c0 == 1;
    const bool south = c1 == last_circle;
    const int circles = c1 - c0 + 1;
    const int count = circles * shape.sides + (north ? 1 : 0) + (south ? 1 : 0);
    AllocPoints(objects, slot, count - 1);
    const int base = north ? 1 : 0;
    const int south_index = count - 1;
    // Only the side wraps; the circle must lie within c0..c1. With 16 rings of 24 sides in one
    // band, at(15, 23) is 1 + 14 * 24 + 23 = 360, just before the south pole at 361.
    const auto at = [&](int circle, int side) {
      return base + (circle - c0) * shape.sides + (side + shape.sides) % shape.sides;
    };
    const auto set = [&](int index, double x, double y, double z) {
      SetPoint(objects, slot, index, static_cast<float>(shape.radius * x),
               static_cast<float>(shape.radius * y), static_cast<float>(shape.radius * z), RGB(200, 200, 255),
               std::string());
    };
    if (north) set(0, 0, 1, 0);
    if (south) set(south_index, 0, -1, 0);
    for (int c = c0; c <= c1; ++c) {
      const double t = pi * c / shape.rings;
      for (int j = 0; j < shape.sides; ++j) {
        const double p = 2 * pi * j / shape.sides;
        set(at(c, j), std::sin(t) * std::cos(p), std::cos(t), std::sin(t) * std::sin(p));
      }
    }
    for (int j = 0; j < shape.sides; ++j) {
      if (north) {
        LinkPoints(objects, slot, 0, at(c0, j));
        AddFace(objects, slot, 0, at(c0, j + 1), at(c0, j));
      }
      // Stops before c1, whose sideways links belong to the next band, where the same circle is
      // c0. Linking them here too would count the shared circle's edges twice.
      for (int c = c0; c < c1; ++c) {
        LinkPoints(objects, slot, at(c, j), at(c, j + 1));
        LinkPoints(objects, slot, at(c, j), at(c + 1, j));
        LinkPoints(objects, slot, at(c, j), at(c + 1, j + 1));
        AddFace(objects, slot, at(c, j), at(c, j + 1), at(c + 1, j + 1));
        AddFace(objects, slot, at(c, j), at(c + 1, j + 1), at(c + 1, j));
      }
      // No later band follows, so the last circle's sideways links are added here along with the
      // fan to the pole.
      if (south) {
        LinkPoints(objects, slot, at(c1, j), at(c1, j + 1));
        LinkPoints(objects, slot, at(c1, j), south_index);
        AddFace(objects, slot, at(c1, j), at(c1, j + 1), south_index);
      }
    }
    SceneObject& object = SlotAt(objects, slot);
    object.Pos = shape.centre;
    object.Visible = true;
    // Leaves before slot is raised, which the + 1 in the result relies on. It also prevents an
    // extra band of one circle when c1 lands exactly on last_circle.
    if (south) break;
  }
  return slot - first_slot + 1;
}

std::unique_ptr<SceneTable> MillionEdgeSphere() {
  auto objects = std::make_unique<SceneTable>();
  SphereShape shape;
  shape.rings = 560;
  shape.sides = 600;
  shape.centre = {0, 0, 0};
  AddLatLongSphere(*objects, 0, shape);
  return objects;
}

void AddBox(SceneTable& objects, int slot, const Vector& centre, const Vector& half) {
  AllocPoints(objects, slot, 7);
  for (int i = 0; i < 8; ++i) {
    SetPoint(objects, slot, i, static_cast<float>((i & 1) != 0 ? half.x : -half.x),
             static_cast<float>((i & 2) != 0 ? half.y : -half.y),
             static_cast<float>((i & 4) != 0 ? half.z : -half.z), RGB(255, 255, 255), std::string());
  }
  // Corner i has bit 0 for x, bit 1 for y, bit 2 for z: an edge joins corners
  // one bit apart.
  for (int i = 0; i < 8; ++i) {
    // Linking only from the corner whose bit is clear gives each edge once: corner 5 (binary 101)
    // links just to 7, and the eight corners make 12 links.
    for (int bit = 1; bit < 8; bit <<= 1) {
      if ((i & bit) == 0) LinkPoints(objects, slot, i, i | bit);
    }
  }
  // Each side: the four corners with one bit fixed, as two triangles.
  const int sides[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                           {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
  // Both triangles share the diagonal from side[0] to side[2], which gets no link, so only the
  // box's true edges are links.
  for (const auto& side : sides) {
    AddFace(objects, slot, side[0], side[1], side[2]);
    AddFace(objects, slot, side[0], side[2], side[3]);
  }
  SceneObject& object = SlotAt(objects, slot);
  object.Pos = centre;
  object.Visible = true;
}

}  // namespace wireview::testing
