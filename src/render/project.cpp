#include "render/project.hpp"

#include <cmath>

#include "math/scalar.hpp"
#include "math/vectext.hpp"
#include "render/arc_cos.hpp"
#include "render/statement.hpp"

namespace wireview {
namespace {

// A component of h matches the same component of l when their 10-decimal
// roundings agree with either sign of h's (the rounded value negated). The
// roundings are compared through their numerators while those are exact.
bool ComponentMatches(double hc, double lc) {
  const double uh = RoundedUnits(10, hc);
  const double ul = RoundedUnits(10, lc);
  if (std::fabs(uh) < kExactUnits && std::fabs(ul) < kExactUnits) return uh == ul || -uh == ul;
  const double rh = RoundTo(10, hc);
  const double rl = RoundTo(10, lc);
  return rh == rl || -rh == rl;
}

// The statements that take the offset d are the ones a camera or an object
// typed far out makes fail, at every point of every frame. They are checked
// without raising, so that a far camera costs no more than a near one; each
// stores what its raising form would store, or nothing where that one raises.

// d − Dot(d, axis)·axis, then normalised: d with its component along `axis`
// removed, as a unit vector (or zero).
bool TryUnitRejection(const Vector& d, const Vector& axis, Vector& out) {
  const double along = (d.x * axis.x + d.y * axis.y) + d.z * axis.z;  // Dot
  const Vector rejected{d.x - along * axis.x, d.y - along * axis.y, d.z - along * axis.z};
  if (!std::isfinite(along) || !std::isfinite(rejected.x) || !std::isfinite(rejected.y) ||
      !std::isfinite(rejected.z)) {
    return false;
  }
  return TryNormalize(rejected, out);
}

// For c = x, y, z: where r.c survives the 5-decimal guard (it rounds to a
// value other than 0, that is, its rounding numerator is not 0), s = r.c ÷
// axis.c, the plain IEEE quotient: a zero divisor stores a signed infinity or
// NaN.
void SignFactor(const Vector& r, const Vector& axis, double& s) {
  RunStatement([&] {
    if (RoundedUnits(5, r.x) != 0.0) s = r.x / axis.x;
  });
  RunStatement([&] {
    if (RoundedUnits(5, r.y) != 0.0) s = r.y / axis.y;
  });
  RunStatement([&] {
    if (RoundedUnits(5, r.z) != 0.0) s = r.z / axis.z;
  });
}

}  // namespace

void ProjectPoint(CameraState& camera, const SceneObject& object, const ScenePoint& point,
                  MessageSink& messages, ViewAngles& result) {
  Vector d;
  Vector h;
  Vector v;
  Vector r;
  double s = 0.0;
  double H = 0.0;
  double V = 0.0;
  const Vector& l = camera.l;

  RunStatement([&] { checkNok(camera); });

  {
    const Vector& pos = object.Pos;
    const Vector& cam = camera.CamPos;
    const Vector offset = MakeVector((static_cast<double>(point.x) + pos.x) - cam.x,
                                     (static_cast<double>(point.y) + pos.y) - cam.y,
                                     (static_cast<double>(point.z) + pos.z) - cam.z);
    if (std::isfinite(offset.x) && std::isfinite(offset.y) && std::isfinite(offset.z)) d = offset;
  }

  // The point exactly at the camera: the length is not greater than 0 exactly
  // when the sum of squares is not. A sum that overflows fails the test.
  const double squared = SumOfSquares(d);
  if (std::isfinite(squared) && !(squared > 0.0)) {
    result = ViewAngles{};
    return;
  }

  TryUnitRejection(d, camera.n, h);
  TryUnitRejection(d, camera.n2, v);

  // ArcCosDeg writes its rounding back into its argument: give it a copy.
  RunStatement([&] {
    double cosine = Dot(h, l);
    H = ArcCosDeg(cosine, messages);
  });
  RunStatement([&] {
    double cosine = Dot(v, l);
    V = ArcCosDeg(cosine, messages);
  });

  // Horizontal sign. Every component is tested, as the whole condition is
  // evaluated before it decides.
  bool all_match = true;
  bool decided = false;
  RunStatement([&] {
    const bool mx = ComponentMatches(h.x, l.x);
    const bool my = ComponentMatches(h.y, l.y);
    const bool mz = ComponentMatches(h.z, l.z);
    all_match = mx && my && mz;
    decided = true;
  });
  if (decided && !all_match) {
    RunStatement([&] { r = Normalize(Cross(l, h)); });
    SignFactor(r, camera.n, s);
    H = H * s;
  }

  // Vertical sign: decided by comparing the 10-decimal texts of l and v.
  bool texts_differ = false;
  RunStatement([&] { texts_differ = !SameVecText(l, v, 10); });
  if (texts_differ) {
    RunStatement([&] { r = Normalize(Cross(v, l)); });
    SignFactor(r, camera.n2, s);
  }

  V = V * s;
  result = ViewAngles{V, H};
}

}  // namespace wireview
