#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/scene.hpp"

namespace wireview {

// Where two tables differ, to the bit ("" when they are the same scene):
// every slot's Name, Visible, Pos, whether its points are allocated, every
// point's coordinates, colour, label, link count and links, and the faces in
// their order.
inline std::string SceneDifference(const SceneTable& a, const SceneTable& b) {
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  const auto bits32 = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  for (std::size_t slot = 0; slot < a.size(); ++slot) {
    const SceneObject& x = a[slot];
    const SceneObject& y = b[slot];
    const std::string at = "slot " + std::to_string(slot) + ": ";
    if (x.Name != y.Name) return at + "Name";
    if (x.Visible != y.Visible) return at + "Visible";
    if (bits(x.Pos.x) != bits(y.Pos.x) || bits(x.Pos.y) != bits(y.Pos.y) || bits(x.Pos.z) != bits(y.Pos.z)) {
      return at + "Pos";
    }
    if (x.Points.allocated() != y.Points.allocated()) return at + "allocation";
    if (x.Points.size() != y.Points.size()) return at + "point count";
    for (std::size_t j = 0; j < x.Points.size(); ++j) {
      const ScenePoint& p = x.Points[j];
      const ScenePoint& q = y.Points[j];
      const std::string point = at + "point " + std::to_string(j) + ": ";
      if (bits32(p.x) != bits32(q.x) || bits32(p.y) != bits32(q.y) || bits32(p.z) != bits32(q.z)) {
        return point + "coordinates";
      }
      if (p.Color != q.Color) return point + "Color";
      if (p.Label != q.Label) return point + "Label";
      if (p.Links.UBound() != q.Links.UBound()) return point + "link count";
      const auto s = p.Links.targets();
      const auto t = q.Links.targets();
      if (!std::equal(s.begin(), s.end(), t.begin(), t.end())) return point + "links";
    }
    if (x.faces.size() != y.faces.size()) return at + "face count";
    for (std::size_t f = 0; f < x.faces.size(); ++f) {
      if (x.faces[f] != y.faces[f]) return at + "face " + std::to_string(f);
    }
  }
  return "";
}

// A reference for the rule that a face given again is one face: each face
// compared with every earlier one in its three turns, quadratic and plain.
inline bool SameFaceReference(const Face& p, const Face& q) {
  return p == q || p == Face{q.b, q.c, q.a} || p == Face{q.c, q.a, q.b};
}

inline std::vector<Face> FacesOnceReference(const std::vector<Face>& faces) {
  std::vector<Face> kept;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    bool repeat = false;
    for (std::size_t j = 0; j < i && !repeat; ++j) repeat = SameFaceReference(faces[i], faces[j]);
    if (!repeat) kept.push_back(faces[i]);
  }
  return kept;
}

// The table as it reads back from either form: every object's faces once.
inline void KeepFacesOnceReference(SceneTable& objects) {
  for (SceneObject& object : objects) object.faces = FacesOnceReference(object.faces);
}

}  // namespace wireview
