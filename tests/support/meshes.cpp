#include "meshes.hpp"

#include <cmath>
#include <string>

namespace wireview::testing {

void AddTorus(SceneTable& objects, int slot, const TorusSpec& spec) {
  const int count = spec.rings * spec.sides;
  AllocPoints(objects, slot, count - 1);
  const double pi = 3.14159265358979;
  const double tilt = spec.tilt_degrees * pi / 180.0;
  const auto index = [&](int ring, int side) {
    return ((ring + spec.rings) % spec.rings) * spec.sides + (side + spec.sides) % spec.sides;
  };
  for (int i = 0; i < spec.rings; ++i) {
    const double a = 2.0 * pi * i / spec.rings;
    for (int j = 0; j < spec.sides; ++j) {
      const double b = 2.0 * pi * j / spec.sides;
      const double radius = spec.major_radius + spec.minor_radius * std::cos(b);
      const double x = radius * std::cos(a);
      const double y = radius * std::sin(a);
      const double z = spec.minor_radius * std::sin(b);
      // Tilted about the x axis, so that the ring is seen at a slant.
      const double ty = y * std::cos(tilt) - z * std::sin(tilt);
      const double tz = y * std::sin(tilt) + z * std::cos(tilt);
      const Colour colour = RGB(255 * i / spec.rings, 255 * j / spec.sides, 255 - 255 * i / spec.rings);
      const std::string label = spec.labels ? std::to_string(index(i, j)) : std::string();
      SetPoint(objects, slot, index(i, j), static_cast<float>(x + spec.centre.x),
               static_cast<float>(ty + spec.centre.y), static_cast<float>(tz + spec.centre.z), colour, label);
    }
  }
  const int steps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
  for (int i = 0; i < spec.rings; ++i) {
    for (int j = 0; j < spec.sides; ++j) {
      for (int e = 0; e < spec.edges_per_point && e < 4; ++e) {
        LinkPoints(objects, slot, index(i, j), index(i + steps[e][0], j + steps[e][1]));
      }
    }
  }
  SlotAt(objects, slot).Visible = true;
}

std::unique_ptr<SceneTable> BunnySizedStandIn() {
  auto objects = std::make_unique<SceneTable>();
  TorusSpec spec;
  spec.rings = 56;
  spec.sides = 33;
  AddTorus(*objects, 0, spec);
  return objects;
}

std::unique_ptr<SceneTable> HundredThousandEdges() {
  auto objects = std::make_unique<SceneTable>();
  TorusSpec spec;
  spec.rings = 125;
  spec.sides = 100;
  spec.edges_per_point = 4;
  spec.major_radius = 0.45;
  spec.minor_radius = 0.2;
  spec.centre = {-0.5, 0, 3};
  AddTorus(*objects, 0, spec);
  spec.centre = {0.5, 0, 3.2};
  spec.tilt_degrees = -50;
  AddTorus(*objects, 1, spec);
  return objects;
}

}  // namespace wireview::testing
