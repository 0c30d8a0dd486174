/*
 * Generates torus wireframes for tests directly in scene tables. AddTorus does the geometry in two
 * passes over the grid, first placing the points and then linking them by the same index formula.
 * The mesh builders only choose a shape and pass it a new heap table, which AsScene can then wrap
 * in a Scene.
 */
#include "meshes.hpp"

#include <cmath>
#include <memory>
#include <string>

namespace wireview::testing {

void AddTorus(SceneTable& objects, int slot, const TorusShape& shape) {
  const int count = shape.rings * shape.sides;
  // Takes the last index, not the count: 20 rings of 10 sides give 199.
  AllocPoints(objects, slot, count - 1);
  const double pi = 3.14159265358979;
  const double tilt = shape.tilt_degrees * pi / 180.0;
  const auto index = [&](int ring, int side) {
    // Adding the size before the remainder keeps a step of -1 in range: with 10 sides, side -1
    // becomes 9.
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
      // Multiplying before the integer division keeps the blend: with 20 rings, red climbs from 0
      // to 242.
      const Colour colour = RGB(255 * i / shape.rings, 255 * j / shape.sides, 255 - 255 * i / shape.rings);
      const std::string label = shape.labels ? std::to_string(index(i, j)) : std::string();
      SetPoint(objects, slot, index(i, j), static_cast<float>(x + shape.centre.x),
               static_cast<float>(ty + shape.centre.y), static_cast<float>(tz + shape.centre.z), colour,
               label);
    }
  }
  const int steps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
  for (int i = 0; i < shape.rings; ++i) {
    for (int j = 0; j < shape.sides; ++j) {
      // The second bound keeps e inside steps, whatever edges_per_point asks for.
      for (int e = 0; e < shape.edges_per_point && e < 4; ++e) {
        LinkPoints(objects, slot, index(i, j), index(i + steps[e][0], j + steps[e][1]));
      }
    }
  }
  SlotAt(objects, slot).Visible = true;
}

std::unique_ptr<Scene> AsScene(std::unique_ptr<SceneTable> table) {
  auto scene = std::make_unique<Scene>();
  // Dereferenced unchecked, so table must not be null.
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
  // The shape is reused, so the second torus keeps the sizes and edge count: 12,500 points with 4
  // edges each.
  shape.centre = {0.5, 0, 3.2};
  shape.tilt_degrees = -50;
  AddTorus(*objects, 1, shape);
  return objects;
}

}  // namespace wireview::testing
