#pragma once

#include <cstdint>

#include "math/vector.hpp"

namespace wireview {

// The camera variables, in their declaration order. All start at zero; the
// viewer's start-up sets the defaults (SetCameraDefaults).
struct CameraState {
  double Pitch = 0.0;  // typed in, only displayed
  double Yaw = 0.0;    // typed in, only displayed
  Vector CamPos;
  double Roll = 0.0;  // degrees, kept within 0..360, both ends possible
  float Fov = 0.0F;   // degrees across the whole drawing width and height
  Vector l;           // look direction
  Vector u;           // up before roll
  Vector w;           // side before roll, to the camera's left
  Vector n2;          // side after roll, to the camera's right
  Vector n;           // up after roll
  bool BasisValid = false;
  float MoveStep = 0.0F;
  float TurnStep = 0.0F;
};

void SetCameraDefaults(CameraState& camera);

// Rebuilds u, w, n and n2 from l and Roll unless BasisValid says they are
// current.
void checkNok(CameraState& camera);

}  // namespace wireview
