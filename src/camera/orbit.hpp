#pragma once

#include "camera/camera.hpp"
#include "math/vector.hpp"

namespace wireview {

// The closest the orbit brings the camera to straight above or below the
// centre, in degrees of elevation: at the vertical the basis, which is built
// from l and the world's up, has no side direction left.
inline constexpr double kOrbitMaxElevation = 89.0;

// Orbits the camera about `centre`: `across` degrees about the line through
// the centre along the camera's u (positive carries the camera to its left,
// so that the scene turns the way a drag to the right pulls it), then `up`
// degrees about the camera's n2, turned with it (positive carries it up over
// the centre). The camera keeps its distance from the centre and ends looking
// at it, with its roll; its elevation over the centre stays within
// kOrbitMaxElevation. Nothing changes where the camera is at the centre, or
// where any value met on the way is not a finite number. Returns whether the
// camera moved.
bool OrbitBy(CameraState& camera, const Vector& centre, double across, double up);

}  // namespace wireview
