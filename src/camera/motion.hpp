#pragma once

#include <array>
#include <cstdint>

#include "camera/camera.hpp"
#include "camera/key_codes.hpp"

namespace wireview {

// The twelve held-key flags, in declaration order.
struct KeyFlags {
  bool HeldLeft = false;
  bool HeldRight = false;
  bool HeldDown = false;
  bool HeldUp = false;
  bool HeldComma = false;
  bool HeldPeriod = false;
  bool HeldA = false;
  bool HeldD = false;
  bool HeldShift = false;
  bool HeldSpace = false;
  bool HeldW = false;
  bool HeldS = false;

  bool AnyMoveKey() const { return HeldS || HeldW || HeldSpace || HeldShift || HeldD || HeldA; }
  bool AnyTurnKey() const { return HeldUp || HeldDown || HeldLeft || HeldRight || HeldPeriod || HeldComma; }
};

// Key down: sets the key's flag, or for Enter inverts fly_viper. Any other code
// is ignored. Repeated key-downs of a held key change nothing but Enter's
// toggle.
void KeyDown(KeyFlags& keys, int code, bool& fly_viper);
// Key up: clears the key's flag; Enter and unknown codes do nothing.
void KeyUp(KeyFlags& keys, int code);

// One motion step: applied each tick while its flag is set. Every step calls
// checkNok first; a move stores the new position only when all of it is finite.
struct MotionStep {
  bool KeyFlags::*flag;
  void (*apply)(CameraState& camera);
};

// The twelve steps in their fixed order: roll, turn, move.
extern const std::array<MotionStep, 12> kMotionSteps;

// Runs the steps of the held keys in order; a run-time error passes to the
// caller and ends the sequence there.
void ApplyMotion(CameraState& camera, const KeyFlags& keys);

// Turns the camera `right` degrees to the right and `up` degrees up, with the
// rotations of the arrow keys: first towards n2, then towards n, each after
// checkNok and each clearing BasisValid. A zero angle is no step at all.
void TurnBy(CameraState& camera, double right, double up);

// After the status labels: any held key makes the basis stale.
void ApplyStaleBasisRule(CameraState& camera, const KeyFlags& keys);

}  // namespace wireview
