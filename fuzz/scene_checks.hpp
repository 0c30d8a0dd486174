#pragma once

#include <cstdint>

#include "fuzz_check.hpp"
#include "scene/scene.hpp"
#include "support/scene_equal.hpp"

namespace wireview {

// What every scene a reader takes must hold of its faces: each of an
// allocated object, of three different points within it, and, on lists small
// enough for the plain quadratic rule, each face once in its first place.
// Returns whether the scene has any face.
inline bool CheckSceneFaces(const Scene& scene) {
  bool faces = false;
  for (const SceneObject& object : scene.Objects) {
    if (object.faces.empty()) continue;
    faces = true;
    FUZZ_CHECK(object.Points.allocated());
    const auto last = static_cast<std::int16_t>(object.Points.size() - 1);
    for (const Face& face : object.faces) {
      FUZZ_CHECK(face.a >= 0 && face.b >= 0 && face.c >= 0);
      FUZZ_CHECK(face.a <= last && face.b <= last && face.c <= last);
      FUZZ_CHECK(face.a != face.b && face.b != face.c && face.a != face.c);
    }
    if (object.faces.size() <= 2000) FUZZ_CHECK(FacesOnceReference(object.faces) == object.faces);
  }
  return faces;
}

}  // namespace wireview
