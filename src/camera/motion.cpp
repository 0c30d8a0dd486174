/*
 * Turns key events into held flags and, once per tick, the flags into camera changes. ApplyMotion
 * walks kMotionSteps, and each step calls checkNok before it reads the basis, since an earlier
 * roll or turn may have made it stale. Rolls and turns clear BasisValid because they change Roll
 * or l; moves change only CamPos and leave the basis current for the next step.
 */
#include "camera/motion.hpp"

#include "math/error.hpp"

namespace wireview {
namespace {

// The pointer aims into `keys`; codes without a held flag, Enter among them, give nullptr.
bool* FlagFor(KeyFlags& keys, int code) {
  switch (code) {
    case key::kShift: return &keys.HeldShift;
    case key::kSpace: return &keys.HeldSpace;
    case key::kLeft: return &keys.HeldLeft;
    case key::kUp: return &keys.HeldUp;
    case key::kRight: return &keys.HeldRight;
    case key::kDown: return &keys.HeldDown;
    case key::kA: return &keys.HeldA;
    case key::kD: return &keys.HeldD;
    case key::kS: return &keys.HeldS;
    case key::kW: return &keys.HeldW;
    case key::kComma: return &keys.HeldComma;
    case key::kPeriod: return &keys.HeldPeriod;
    default: return nullptr;
  }
}

double TurnAngle(const CameraState& camera) { return static_cast<double>(camera.TurnStep); }

// CamPos += sign · MoveStep · direction, x then y then z.
void Move(CameraState& camera, const Vector& direction, double sign) {
  const double step = sign * static_cast<double>(camera.MoveStep);
  const Vector& p = camera.CamPos;
  // The whole vector is built before it is assigned, so a CheckFinite that throws on z leaves x
  // and y unchanged too.
  camera.CamPos = Vector{CheckFinite(p.x + step * direction.x), CheckFinite(p.y + step * direction.y),
                         CheckFinite(p.z + step * direction.z)};
}

void Turn(CameraState& camera, const Vector& toward, double angle) {
  camera.l = RotateToward(camera.l, toward, angle);
  camera.BasisValid = false;
}

void RollLeft(CameraState& c) {
  checkNok(c);
  c.Roll = c.Roll - TurnAngle(c);
  // From 2 degrees with a TurnStep of 3, Roll goes to -1 and wraps to 359. A single wrap is enough
  // only while TurnStep is at most 360.
  if (c.Roll < 0.0) c.Roll = c.Roll + 360.0;
  c.BasisValid = false;
}

void RollRight(CameraState& c) {
  checkNok(c);
  c.Roll = c.Roll + TurnAngle(c);
  // 358 + 3 = 361 wraps to 1, while exactly 360 stays.
  if (c.Roll > 360.0) c.Roll = c.Roll - 360.0;
  c.BasisValid = false;
}

void TurnRight(CameraState& c) {
  checkNok(c);
  Turn(c, c.n2, TurnAngle(c));
}
void TurnLeft(CameraState& c) {
  checkNok(c);
  Turn(c, c.n2, -TurnAngle(c));
}
void LookUp(CameraState& c) {
  checkNok(c);
  Turn(c, c.n, TurnAngle(c));
}
void LookDown(CameraState& c) {
  checkNok(c);
  Turn(c, c.n, -TurnAngle(c));
}
void SlideLeft(CameraState& c) {
  checkNok(c);
  Move(c, c.n2, -1.0);
}
void SlideRight(CameraState& c) {
  checkNok(c);
  Move(c, c.n2, 1.0);
}
void Rise(CameraState& c) {
  checkNok(c);
  Move(c, c.n, 1.0);
}
void Sink(CameraState& c) {
  checkNok(c);
  Move(c, c.n, -1.0);
}
void Forward(CameraState& c) {
  checkNok(c);
  Move(c, c.l, 1.0);
}
void Back(CameraState& c) {
  checkNok(c);
  Move(c, c.l, -1.0);
}

}  // namespace

// HeldDown is paired with LookUp and HeldUp with LookDown, so the down arrow raises the view.
// Rolls come first, so that turns and moves in the same tick follow the rolled axes.
const std::array<MotionStep, 12> kMotionSteps = {{
    {&KeyFlags::HeldComma, RollLeft},
    {&KeyFlags::HeldPeriod, RollRight},
    {&KeyFlags::HeldRight, TurnRight},
    {&KeyFlags::HeldLeft, TurnLeft},
    {&KeyFlags::HeldDown, LookUp},
    {&KeyFlags::HeldUp, LookDown},
    {&KeyFlags::HeldA, SlideLeft},
    {&KeyFlags::HeldD, SlideRight},
    {&KeyFlags::HeldShift, Rise},
    {&KeyFlags::HeldSpace, Sink},
    {&KeyFlags::HeldW, Forward},
    {&KeyFlags::HeldS, Back},
}};

void KeyDown(KeyFlags& keys, int code, bool& fly_viper) {
  if (code == key::kEnter) {
    fly_viper = !fly_viper;
    return;
  }
  if (bool* flag = FlagFor(keys, code)) *flag = true;
}

void KeyUp(KeyFlags& keys, int code) {
  if (bool* flag = FlagFor(keys, code)) *flag = false;
}

void ApplyMotion(CameraState& camera, const KeyFlags& keys) {
  for (const MotionStep& step : kMotionSteps) {
    if (keys.*step.flag) step.apply(camera);
  }
}

void TurnBy(CameraState& camera, double right, double up) {
  if (right != 0.0) {
    checkNok(camera);
    Turn(camera, camera.n2, right);
  }
  if (up != 0.0) {
    // The turn to the right has cleared BasisValid, so this rebuilds n from the new l before it is
    // used.
    checkNok(camera);
    Turn(camera, camera.n, up);
  }
}

void ApplyStaleBasisRule(CameraState& camera, const KeyFlags& keys) {
  if (keys.AnyMoveKey()) camera.BasisValid = false;
  if (keys.AnyTurnKey()) camera.BasisValid = false;
}

}  // namespace wireview
