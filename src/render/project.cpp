#include "render/project.hpp"

#include <cmath>
#include <cstring>

#include "math/scalar.hpp"
#include "math/vectext.hpp"
#include "render/arc_cos.hpp"
#include "render/project_paths.hpp"
#include "render/statement.hpp"

namespace wireview {
namespace {

// A component of h matches the same component of l when their 10-decimal
// roundings agree with either sign of h's (the rounded value negated). The
// roundings are compared through their numerators while those are exact.
[[gnu::always_inline]] inline bool ComponentMatches(double hc, double lc) {
  const double uh = RoundedUnits(10, hc);
  const double ul = RoundedUnits(10, lc);
  if (std::fabs(uh) < kExactUnits && std::fabs(ul) < kExactUnits) return uh == ul || -uh == ul;
  const double rh = RoundTo(10, hc);
  const double rl = RoundTo(10, lc);
  return rh == rl || -rh == rl;
}

// The offset d of the point from the camera: ((point + Pos) − CamPos) per
// component. The statement that stores it fails where a component is not a
// finite number, and d stays the zero vector.
[[gnu::always_inline]] inline Vector Offset(const CameraState& camera, const SceneObject& object,
                                            const ScenePoint& point) {
  const Vector& pos = object.Pos;
  const Vector& cam = camera.CamPos;
  const Vector offset = MakeVector((static_cast<double>(point.x) + pos.x) - cam.x,
                                   (static_cast<double>(point.y) + pos.y) - cam.y,
                                   (static_cast<double>(point.z) + pos.z) - cam.z);
  if (std::isfinite(offset.x) && std::isfinite(offset.y) && std::isfinite(offset.z)) return offset;
  return Vector{};
}

// The point exactly at the camera: the length is not greater than 0 exactly
// when the sum of squares is not. A sum that overflows fails the test.
[[gnu::always_inline]] inline bool AtCamera(const Vector& d) {
  const double squared = SumOfSquares(d);
  return std::isfinite(squared) && !(squared > 0.0);
}

// The statements that take the offset d are the ones a camera or an object
// typed far out makes fail, at every point of every frame. They are checked
// without raising, so that a far camera costs no more than a near one; each
// stores what its raising form would store, or nothing where that one raises.

// d − Dot(d, axis)·axis, then normalised: d with its component along `axis`
// removed, as a unit vector (or zero).
[[gnu::always_inline]] inline bool TryUnitRejection(const Vector& d, const Vector& axis, Vector& out) {
  const double along = (d.x * axis.x + d.y * axis.y) + d.z * axis.z;  // Dot
  const Vector rejected{d.x - along * axis.x, d.y - along * axis.y, d.z - along * axis.z};
  if (!std::isfinite(along) || !std::isfinite(rejected.x) || !std::isfinite(rejected.y) ||
      !std::isfinite(rejected.z)) {
    return false;
  }
  return TryNormalize(rejected, out);
}

// Whether the 5-decimal guard of a sign step lets component `c` through: it
// rounds to a value other than 0, that is, its rounding numerator is not 0.
// A guard whose rounding would fail lets nothing through, as its statement
// would be abandoned.
[[gnu::always_inline]] inline bool PassesSignGuard(double c) {
  const double units = std::floor(PowerOfTen(5) * c + 0.5);
  return std::isfinite(units) && units != 0.0;
}

// For c = x, y, z in turn: where r.c passes the guard, s = r.c ÷ axis.c, the
// plain IEEE quotient (a zero divisor stores a signed infinity or NaN). A
// later component overwrites an earlier one, so only the last one through is
// divided.
[[gnu::always_inline]] inline void SignFactor(const Vector& r, const Vector& axis, double& s) {
  const bool gx = PassesSignGuard(r.x);
  const bool gy = PassesSignGuard(r.y);
  const bool gz = PassesSignGuard(r.z);
  if (gz) {
    s = r.z / axis.z;
  } else if (gy) {
    s = r.y / axis.y;
  } else if (gx) {
    s = r.x / axis.x;
  }
}

// ---- The plain path: the same operations without the statements around them.

// Dot(a, b) without its checks, for operands within the tame bound, where no
// product or sum can overflow.
[[gnu::always_inline]] inline double PlainDot(const Vector& a, const Vector& b) {
  return (a.x * b.x + a.y * b.y) + a.z * b.z;
}

// Normalize(Cross(a, b)) for operands within the tame bound: every product and
// difference is finite, and so is their sum of squares.
[[gnu::always_inline]] inline Vector UnitCross(const Vector& a, const Vector& b) {
  const Vector c{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  const double length = SquareRoot(SumOfSquares(c));
  if (length == 0.0) return Vector{};
  return Vector{c.x / length, c.y / length, c.z / length};
}

// ArcCosDeg of a rounded cosine r within -1..1, in two steps: the tangent
// q = √(1 − r²) ÷ r, then the angle from its arc tangent. A cosine of 0 is
// 90 degrees, whatever its q.
[[gnu::always_inline]] inline double TangentOfRoundedCosine(double r) {
  return SquareRoot(1.0 - Square(r)) / r;
}
[[gnu::always_inline]] inline double AngleOfRoundedCosine(double r, double q) {
  if (r == 0.0) return 90.0;
  double angle = (std::atan(q) / kPi) * 180.0;
  if (r < 0.0) angle += 180.0;
  return angle;
}

// The 10-decimal numerators of a component, compared as ComponentMatches
// does while they are exact.
[[gnu::always_inline]] inline bool PlainComponentMatches(double hc, double lc) {
  const double uh = std::floor(PowerOfTen(10) * hc + 0.5);
  const double ul = std::floor(PowerOfTen(10) * lc + 0.5);
  return uh == ul || -uh == ul;
}

// SameVecText(a, b, 10) for components within the tame bound: every numerator
// is exact, so the texts agree exactly when each pair of components agrees in
// being zero, in sign and in its numerator.
[[gnu::always_inline]] inline bool PlainSameText(const Vector& a, const Vector& b) {
  const double ca[3] = {a.x, a.y, a.z};
  const double cb[3] = {b.x, b.y, b.z};
  bool same = true;
  for (int i = 0; i < 3; ++i) {
    const double ua = std::floor(PowerOfTen(10) * std::fabs(ca[i]) + 0.5);
    const double ub = std::floor(PowerOfTen(10) * std::fabs(cb[i]) + 0.5);
    const bool za = ca[i] == 0.0;
    const bool zb = cb[i] == 0.0;
    same = same && za == zb && (za || ((ca[i] < 0.0) == (cb[i] < 0.0) && ua == ub));
  }
  return same;
}

}  // namespace

void ProjectPointStepByStep(CameraState& camera, const SceneObject& object, const ScenePoint& point,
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

  d = Offset(camera, object, point);
  if (AtCamera(d)) {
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

bool ProjectPointPlain(const CameraState& camera, const SceneObject& object, const ScenePoint& point,
                       ViewAngles& result) {
  const Vector& l = camera.l;
  const Vector d = Offset(camera, object, point);
  if (AtCamera(d)) {
    result = ViewAngles{};
    return true;
  }
  Vector h;
  Vector v;
  TryUnitRejection(d, camera.n, h);
  TryUnitRejection(d, camera.n2, v);
  if (!WithinTameBound(h) || !WithinTameBound(v)) return false;

  // RoundTo(15, ·) of both cosines; one outside -1..1 shows the box, which
  // is the step-by-step path's to show.
  const double rh = std::floor(PowerOfTen(15) * PlainDot(h, l) + 0.5) / PowerOfTen(15);
  const double rv = std::floor(PowerOfTen(15) * PlainDot(v, l) + 0.5) / PowerOfTen(15);
  if (!(rh >= -1.0 && rh <= 1.0 && rv >= -1.0 && rv <= 1.0)) return false;

  // The tangents' roots and quotients run beside the sign steps.
  const double qh = TangentOfRoundedCosine(rh);
  const double qv = TangentOfRoundedCosine(rv);

  const bool all_match =
      PlainComponentMatches(h.x, l.x) && PlainComponentMatches(h.y, l.y) && PlainComponentMatches(h.z, l.z);
  double s = 0.0;
  if (!all_match) SignFactor(UnitCross(l, h), camera.n, s);
  const double s_horizontal = s;
  if (!PlainSameText(l, v)) SignFactor(UnitCross(v, l), camera.n2, s);

  double H = AngleOfRoundedCosine(rh, qh);
  if (!all_match) H = H * s_horizontal;
  const double V = AngleOfRoundedCosine(rv, qv) * s;
  result = ViewAngles{V, H};
  return true;
}

void ProjectPointBy(ProjectionPath path, CameraState& camera, const SceneObject& object,
                    const ScenePoint& point, MessageSink& messages, ViewAngles& result) {
  if (TameBasis(camera)) {
    const bool done = path == ProjectionPath::Avx2 ? ProjectPointPlainTwoLanes(camera, object, point, result)
                                                   : ProjectPointPlain(camera, object, point, result);
    if (done) return;
  }
  ProjectPointStepByStep(camera, object, point, messages, result);
}

void ProjectPoint(CameraState& camera, const SceneObject& object, const ScenePoint& point,
                  MessageSink& messages, ViewAngles& result) {
  ProjectPointBy(DefaultProjectionPath(), camera, object, point, messages, result);
}

namespace {

void ProjectPointsOneByOne(CameraState& camera, const SceneObject& object, std::span<const ScenePoint> points,
                           MessageSink& messages, std::span<ViewAngles> results) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    ProjectPointBy(ProjectionPath::Scalar, camera, object, points[i], messages, results[i]);
  }
}

}  // namespace

bool Avx2Usable() {
  // The processor's features are read first, in case this runs before the
  // library's own start-up has read them.
  static const bool kUsable = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
  return kUsable;
}

ProjectionPath ChooseProjectionPath(const char* setting, bool avx2_usable) {
  if (setting != nullptr && std::strcmp(setting, "scalar") == 0) return ProjectionPath::Scalar;
  return avx2_usable ? ProjectionPath::Avx2 : ProjectionPath::Scalar;
}

ProjectionPath DefaultProjectionPath() {
  return Avx2Usable() ? ProjectionPath::Avx2 : ProjectionPath::Scalar;
}

void ProjectPointsBy(ProjectionPath path, CameraState& camera, const SceneObject& object,
                     std::span<const ScenePoint> points, MessageSink& messages,
                     std::span<ViewAngles> results) {
  if (path == ProjectionPath::Avx2) {
    ProjectPointsFourLanes(camera, object, points, messages, results);
  } else {
    ProjectPointsOneByOne(camera, object, points, messages, results);
  }
}

void ProjectPoints(CameraState& camera, const SceneObject& object, std::span<const ScenePoint> points,
                   MessageSink& messages, std::span<ViewAngles> results) {
  ProjectPointsBy(DefaultProjectionPath(), camera, object, points, messages, results);
}

}  // namespace wireview
