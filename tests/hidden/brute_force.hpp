#pragma once

// The hidden-line rule taken literally, for checking the occluders against:
// every sample point against every face of every visible object, in long
// double, with no hierarchy and no interval arithmetic.
//
// A decision that rests on a value within kSure (relative) of zero, any
// determinant or depth comparison, is reported as Unsure and left out of the
// comparison: there the rounding of the double queries may decide either way.

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "hidden/occluders.hpp"
#include "scene/scene.hpp"

namespace wireview::testing {

using Long = long double;

struct L3 {
  Long x = 0;
  Long y = 0;
  Long z = 0;
};

inline L3 operator-(const L3& a, const L3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline L3 operator+(const L3& a, const L3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline L3 operator*(Long s, const L3& a) { return {s * a.x, s * a.y, s * a.z}; }
inline Long Dot(const L3& a, const L3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline L3 CrossL(const L3& a, const L3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Long Len(const L3& a) { return std::sqrt(Dot(a, a)); }

inline constexpr Long kSure = 1e-9L;

enum class Verdict { Visible, Hidden, Unsure };

// A point of an object in world coordinates: Pos + local, in long double.
inline L3 World(const SceneObject& object, const L3& local) {
  return L3{static_cast<Long>(object.Pos.x), static_cast<Long>(object.Pos.y),
            static_cast<Long>(object.Pos.z)} +
         local;
}
inline L3 Local(const ScenePoint& p) { return {p.x, p.y, p.z}; }
inline L3 Local(const LocalPoint& p) { return {p.x, p.y, p.z}; }
inline L3 ToL3(const Vector& v) { return {v.x, v.y, v.z}; }

// A face of the scene as seen from the eye, the values of the rule that do
// not depend on the point taken once.
struct SeenFace {
  int slot = 0;
  Face face;
  bool no_area = false;
  Long det = 0;
  Long det_scale = 0;
  L3 n;
  L3 side[3];           // v_i × v_{i+1}
  Long side_length[3];  // |v_i| |v_{i+1}|
};

// The rule, face by face, for every point: nothing skipped but the faces the
// rule leaves out.
class BruteForce {
 public:
  BruteForce(const SceneTable& objects, const Vector& eye) {
    const L3 e = ToL3(eye);
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const SceneObject& object = objects[static_cast<std::size_t>(slot)];
      if (!object.Visible) continue;
      for (const Face& face : object.faces) {
        const L3 v[3] = {World(object, Local(object.Points[static_cast<std::size_t>(face.a)])) - e,
                         World(object, Local(object.Points[static_cast<std::size_t>(face.b)])) - e,
                         World(object, Local(object.Points[static_cast<std::size_t>(face.c)])) - e};
        SeenFace seen;
        seen.slot = slot;
        seen.face = face;
        seen.n = CrossL(v[1] - v[0], v[2] - v[0]);
        seen.no_area = seen.n.x == 0 && seen.n.y == 0 && seen.n.z == 0;
        seen.det = Dot(seen.n, v[0]);
        seen.det_scale = Len(seen.n) * Len(v[0]);
        for (int i = 0; i < 3; ++i) {
          seen.side[i] = CrossL(v[i], v[(i + 1) % 3]);
          seen.side_length[i] = Len(v[i]) * Len(v[(i + 1) % 3]);
        }
        faces_.push_back(seen);
      }
    }
    eye_ = e;
  }

  // Whether p (world) is hidden; `skip(slot, face)` names the faces the rule
  // leaves out for it.
  template <typename Skip>
  Verdict At(const L3& world, Skip&& skip) const {
    const L3 p = world - eye_;
    const Long length = Len(p);
    bool unsure = false;
    for (const SeenFace& face : faces_) {
      if (skip(face.slot, face.face)) continue;
      const Verdict verdict = FaceVerdict(face, p, length);
      if (verdict == Verdict::Hidden) return Verdict::Hidden;
      unsure = unsure || verdict == Verdict::Unsure;
    }
    return unsure ? Verdict::Unsure : Verdict::Visible;
  }

 private:
  // Whether the face hides p (relative to the eye, of length `length`): the
  // crossing in front of the eye within the face, sides included, nearer
  // than P by the margin.
  static Verdict FaceVerdict(const SeenFace& f, const L3& p, Long length) {
    if (f.no_area || f.det == 0) return Verdict::Visible;  // no area, or edge-on
    Long side[3];
    Long side_scale[3];
    for (int i = 0; i < 3; ++i) {
      side[i] = Dot(f.side[i], p);
      side_scale[i] = f.side_length[i] * length;
    }
    if (std::fabs(f.det) <= kSure * f.det_scale) {
      // Nearly edge-on: only a ray clearly outside the sides is sure.
      bool positive = false;
      bool negative = false;
      for (int i = 0; i < 3; ++i) {
        positive = positive || side[i] > kSure * side_scale[i];
        negative = negative || side[i] < -kSure * side_scale[i];
      }
      return positive && negative ? Verdict::Visible : Verdict::Unsure;
    }
    const Long sign = f.det > 0 ? 1 : -1;
    Long value[4];
    Long scale[4];
    for (int i = 0; i < 3; ++i) {
      value[i] = sign * side[i];
      scale[i] = side_scale[i];
    }
    value[3] = sign * Dot(f.n, p) * (1 - static_cast<Long>(kHiddenMargin)) - std::fabs(f.det);
    scale[3] = Len(f.n) * length;
    bool all_sure = true;
    for (int i = 0; i < 4; ++i) {
      if (value[i] < -kSure * scale[i]) return Verdict::Visible;
      if (value[i] <= kSure * scale[i]) all_sure = false;
    }
    return all_sure ? Verdict::Hidden : Verdict::Unsure;
  }

  std::vector<SeenFace> faces_;
  L3 eye_;
};

inline bool HasCorner(const Face& f, int j) { return f.a == j || f.b == j || f.c == j; }

}  // namespace wireview::testing
