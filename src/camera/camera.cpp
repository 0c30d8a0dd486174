/*
 * Sets the start-up camera and rebuilds its basis on demand, with BasisValid marking whether u, w,
 * n and n2 still match l and Roll.
 */
#include "camera/camera.hpp"

namespace wireview {

void SetCameraDefaults(CameraState& camera) {
  camera.CamPos = MakeVector(0, 0, 0);
  camera.Pitch = 0.0;
  camera.Yaw = 0.0;
  camera.l.z = 1.0;
  camera.u.y = 1.0;
  camera.MoveStep = 0.1F;
  camera.TurnStep = 3.0F;
  camera.Fov = 90.0F;
}

void checkNok(CameraState& camera) {
  if (camera.BasisValid) return;
  const Vector world_up = MakeVector(0, 1, 0);
  camera.w = Cross(camera.l, world_up);
  camera.u = Cross(camera.w, camera.l);
  camera.n = RotateToward(camera.u, camera.w, camera.Roll);
  // w and u shorten as l nears the vertical, hence the normalising.
  camera.n = Normalize(camera.n);
  camera.n2 = Cross(camera.n, camera.l);
  camera.n2 = Normalize(camera.n2);
  camera.BasisValid = true;
}

}  // namespace wireview
