#include "camera/orbit.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "math/error.hpp"

namespace wireview {
namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

bool Finite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Vector Plus(const Vector& a, const Vector& b) { return Vector{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector Minus(const Vector& a, const Vector& b) { return Vector{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector Times(const Vector& v, double s) { return Vector{v.x * s, v.y * s, v.z * s}; }

// `v` turned `degrees` about the unit vector `axis`, right-handed (Rodrigues'
// rotation).
Vector RotateAbout(const Vector& v, const Vector& axis, double degrees) {
  const double angle = degrees * kRadiansPerDegree;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return Plus(Plus(Times(v, c), Times(Cross(axis, v), s)), Times(axis, Dot(axis, v) * (1.0 - c)));
}

// The elevation of `v` over the horizontal plane, in degrees.
double Elevation(const Vector& v, double length) {
  return std::asin(std::clamp(v.y / length, -1.0, 1.0)) / kRadiansPerDegree;
}

bool TryOrbit(CameraState& camera, const Vector& centre, double across, double up) {
  CameraState turned = camera;
  checkNok(turned);
  const Vector offset = Minus(turned.CamPos, centre);
  const double distance = std::sqrt(Dot(offset, offset));
  if (!Finite(offset) || !std::isfinite(distance) || distance == 0.0) return false;

  Vector v = offset;
  Vector side;
  if (!TryNormalize(turned.n2, side)) return false;
  Vector vertical;
  if (across != 0.0 && TryNormalize(turned.u, vertical)) {
    v = RotateAbout(v, vertical, across);
    side = RotateAbout(side, vertical, across);
  }
  if (up != 0.0) {
    // The elevation is kept short of the vertical; where the roll tilts n2
    // the turn may still end beyond it, and is then left out.
    const double now = Elevation(v, distance);
    // A camera already beyond it is not pushed back, only kept from going further.
    const double allowed =
        std::clamp(now + up, std::min(now, -kOrbitMaxElevation), std::max(now, kOrbitMaxElevation)) - now;
    const Vector raised = RotateAbout(v, side, allowed);
    if (std::fabs(Elevation(raised, distance)) <= kOrbitMaxElevation + 0.5) v = raised;
  }
  const Vector position = Plus(centre, v);
  Vector look;
  if (!Finite(position) || !TryNormalize(Minus(centre, position), look)) return false;
  camera.CamPos = position;
  camera.l = look;
  camera.BasisValid = false;
  return true;
}

}  // namespace

bool OrbitBy(CameraState& camera, const Vector& centre, double across, double up) {
  if (!std::isfinite(across) || !std::isfinite(up) || (across == 0.0 && up == 0.0)) return false;
  // The products are the checked ones of the vector helpers: one that
  // overflows is a value that is not finite, and the camera stays.
  try {
    return TryOrbit(camera, centre, across, up);
  } catch (const RuntimeError&) {
    return false;
  }
}

}  // namespace wireview
