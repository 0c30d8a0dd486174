/*
 * Checks the camera against hand-computed values: checkNok, which builds the vectors w, u, n and
 * n2 from the look vector l and Roll, and the motion step, which changes l, Roll and CamPos from
 * the held keys. BasisValid links the two: checkNok does nothing while it is true and sets it
 * after a rebuild, and ApplyStaleBasisRule clears it when a motion key is held. A test that reads
 * n or n2 after a tick therefore calls checkNok first. Key codes reach the motion step as
 * KeyFlags; KeyDown and KeyUp, which set and clear those flags, have tests of their own.
 */
#include "camera/camera.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "math/error.hpp"

#include "camera/motion.hpp"

namespace wireview {
namespace {

void ExpectNear(const Vector& a, const Vector& b, double tolerance = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

CameraState StartCamera() {
  CameraState camera;
  SetCameraDefaults(camera);
  return camera;
}

// The motion part of one tick: the steps, then the stale-basis rule.
void MotionTick(CameraState& camera, const KeyFlags& keys) {
  ApplyMotion(camera, keys);
  ApplyStaleBasisRule(camera, keys);
}

TEST(CheckNokTest, StartBasis) {
  CameraState camera = StartCamera();
  EXPECT_EQ(camera.u, (Vector{0, 1, 0}));
  EXPECT_EQ(camera.n, (Vector{0, 0, 0}));
  EXPECT_FALSE(camera.BasisValid);
  checkNok(camera);
  EXPECT_EQ(camera.w, (Vector{-1, 0, 0}));
  EXPECT_EQ(camera.u, (Vector{0, 1, 0}));
  EXPECT_EQ(camera.n, (Vector{0, 1, 0}));
  EXPECT_EQ(camera.n2, (Vector{1, 0, 0}));
  EXPECT_TRUE(camera.BasisValid);
}

// At 90 degrees n has turned onto the unrolled w, {-1, 0, 0}, and n2 onto the unrolled n, {0, 1,
// 0}. The sine and cosine leave rounding errors, hence the tolerance.
TEST(CheckNokTest, RollTurnsUpTowardsTheLeft) {
  CameraState camera = StartCamera();
  camera.Roll = 90;
  checkNok(camera);
  ExpectNear(camera.n, {-1, 0, 0});
  ExpectNear(camera.n2, {0, 1, 0});
}

TEST(CheckNokTest, DoesNothingWhileValid) {
  CameraState camera = StartCamera();
  checkNok(camera);
  // The inputs change while BasisValid stays true, so the old vectors must survive. Code that
  // writes l or Roll directly has to clear the flag itself.
  camera.l = {1, 0, 0};
  camera.Roll = 45;
  checkNok(camera);
  EXPECT_EQ(camera.n, (Vector{0, 1, 0}));
  EXPECT_EQ(camera.n2, (Vector{1, 0, 0}));
}

// A look vector parallel to the up direction has a zero cross product with it. The result must be
// plain zeros, not the NaN a division by zero length would give, and it still counts as valid.
TEST(CheckNokTest, VerticalLookGivesAZeroBasis) {
  CameraState camera = StartCamera();
  camera.l = {0, 1, 0};
  checkNok(camera);
  for (const Vector* v : {&camera.w, &camera.u, &camera.n, &camera.n2}) EXPECT_EQ(*v, (Vector{0, 0, 0}));
  EXPECT_TRUE(camera.BasisValid);
}

TEST(KeyTest, EveryCodeOfTheKeyTable) {
  const std::pair<int, bool KeyFlags::*> table[] = {
      {16, &KeyFlags::HeldShift}, {32, &KeyFlags::HeldSpace},  {37, &KeyFlags::HeldLeft},
      {38, &KeyFlags::HeldUp},    {39, &KeyFlags::HeldRight},  {40, &KeyFlags::HeldDown},
      {65, &KeyFlags::HeldA},     {68, &KeyFlags::HeldD},      {83, &KeyFlags::HeldS},
      {87, &KeyFlags::HeldW},     {188, &KeyFlags::HeldComma}, {190, &KeyFlags::HeldPeriod},
  };
  for (auto [code, flag] : table) {
    KeyFlags keys;
    bool fly = false;
    KeyDown(keys, code, fly);
    EXPECT_TRUE(keys.*flag) << code;
    KeyDown(keys, code, fly);  // auto-repeat changes nothing
    EXPECT_TRUE(keys.*flag) << code;
    EXPECT_FALSE(fly);
    int held = 0;
    // Counting the set flags shows that a code sets its own flag and no other.
    for (auto [other, other_flag] : table) held += (keys.*other_flag) ? 1 : 0;
    EXPECT_EQ(held, 1) << code;
    KeyUp(keys, code);
    EXPECT_FALSE(keys.*flag) << code;
  }
}

TEST(KeyTest, EnterTogglesOnEveryKeyDownAndOtherCodesAreIgnored) {
  KeyFlags keys;
  bool fly = false;
  KeyDown(keys, 13, fly);
  EXPECT_TRUE(fly);
  KeyUp(keys, 13);
  EXPECT_TRUE(fly);
  // Enter has no repeat filter, unlike the motion keys: from true, three key-downs give false,
  // true, false.
  KeyDown(keys, 13, fly);
  KeyDown(keys, 13, fly);
  KeyDown(keys, 13, fly);
  EXPECT_FALSE(fly);
  // 87 + 65536 has the same low 16 bits as W, so it would pass for W if codes were cut to 16 bits.
  for (int code : {0, 1, 66, 119, 200, 65535, -1, 87 + 65536}) {
    KeyDown(keys, code, fly);
    KeyUp(keys, code);
  }
  EXPECT_FALSE(keys.AnyMoveKey() || keys.AnyTurnKey());
  EXPECT_FALSE(fly);
}

TEST(MotionTest, ForwardOneTick) {
  CameraState camera = StartCamera();
  KeyFlags keys;
  keys.HeldW = true;
  MotionTick(camera, keys);
  // The step is the float 0.1 widened to double, which is not the double 0.1; the next line spells
  // out its exact value.
  EXPECT_EQ(camera.CamPos, (Vector{0, 0, static_cast<double>(0.1F)}));
  EXPECT_EQ(camera.CamPos.z, 0.100000001490116119384765625);
  EXPECT_FALSE(camera.BasisValid);
}

TEST(MotionTest, DownLooksUp) {
  CameraState camera = StartCamera();
  KeyFlags keys;
  keys.HeldDown = true;
  MotionTick(camera, keys);
  // One tick turns by 3 degrees, so the components are sin 3° and cos 3°.
  ExpectNear(camera.l, {0, 0.0523359562429438, 0.998629534754574}, 1e-12);
  checkNok(camera);
  ExpectNear(camera.n, {0, 0.998629534754574, -0.0523359562429438}, 1e-12);
}

TEST(MotionTest, OppositeKeysCancel) {
  CameraState camera = StartCamera();
  KeyFlags keys;
  keys.HeldRight = keys.HeldLeft = true;
  keys.HeldW = keys.HeldS = true;
  for (int i = 0; i < 5; ++i) MotionTick(camera, keys);
  ExpectNear(camera.l, {0, 0, 1});
  ExpectNear(camera.CamPos, {0, 0, 0});
}

TEST(MotionTest, RollWrapsWithBothEndsReachable) {
  CameraState camera = StartCamera();
  KeyFlags both;
  both.HeldComma = both.HeldPeriod = true;
  ApplyMotion(camera, both);
  EXPECT_EQ(camera.Roll, 360.0);  // comma 0 -> 357, then period 357 -> 360

  KeyFlags period;
  period.HeldPeriod = true;
  ApplyMotion(camera, period);
  // 360 + 3 = 363 wraps to 3. Going down, 3 - 3 stays at 0 and only the next step, -3, wraps to
  // 357.
  EXPECT_EQ(camera.Roll, 3.0);

  KeyFlags comma;
  comma.HeldComma = true;
  ApplyMotion(camera, comma);
  EXPECT_EQ(camera.Roll, 0.0);
  ApplyMotion(camera, comma);
  EXPECT_EQ(camera.Roll, 357.0);
}

TEST(MotionTest, LookingUpPastTheVerticalFlipsTheView) {
  CameraState camera = StartCamera();
  KeyFlags keys;
  keys.HeldDown = true;
  // 29 ticks of 3 degrees make 87, the last step before the vertical.
  for (int i = 0; i < 29; ++i) MotionTick(camera, keys);
  checkNok(camera);
  const Vector n_before = camera.n;
  const Vector n2_before = camera.n2;
  EXPECT_LT(n_before.z, 0);
  EXPECT_GT(n2_before.x, 0);

  MotionTick(camera, keys);
  ExpectNear(camera.l, {0, 1, 0}, 1e-9);  // 90 degrees: straight up

  MotionTick(camera, keys);  // 3 degrees beyond the vertical: the basis is reversed
  checkNok(camera);
  EXPECT_LT(camera.l.z, 0);
  ExpectNear(camera.n, {0, n_before.y, -n_before.z}, 1e-9);
  ExpectNear(camera.n2, {-1, 0, 0}, 1e-9);

  // The turn follows the reversed n, so it leads back to about 90 degrees. The rounding residue
  // left in l.z is positive, and its sign decides which way n2 points.
  MotionTick(camera, keys);  // and the next tick brings it back
  checkNok(camera);
  EXPECT_GT(camera.l.z, 0);
  ExpectNear(camera.n2, {1, 0, 0}, 1e-9);
}

TEST(MotionTest, ZeroBasisShortensTurnsAndBlocksSideMoves) {
  CameraState camera = StartCamera();
  camera.l = {0, 1, 0};
  KeyFlags keys;
  keys.HeldRight = keys.HeldA = keys.HeldShift = true;
  MotionTick(camera, keys);
  // A turn mixes cos 3° of l with sin 3° of a basis vector. That vector is zero here, so only the
  // shrunken l remains, about 0.99863 long.
  EXPECT_NEAR(VecLength(camera.l), std::cos(3 * kPi / 180), 1e-15);
  EXPECT_EQ(camera.CamPos, (Vector{0, 0, 0}));
}

TEST(MotionTest, ForwardAndRiseInOneTick) {
  CameraState camera = StartCamera();
  KeyFlags keys;
  keys.HeldW = keys.HeldShift = true;
  MotionTick(camera, keys);
  const double step = static_cast<double>(0.1F);
  EXPECT_EQ(camera.CamPos, (Vector{0, step, step}));
}

TEST(MotionTest, StaleBasisRule) {
  CameraState camera = StartCamera();
  checkNok(camera);
  ApplyStaleBasisRule(camera, KeyFlags{});
  EXPECT_TRUE(camera.BasisValid);
  for (bool KeyFlags::*flag : {&KeyFlags::HeldS, &KeyFlags::HeldA, &KeyFlags::HeldComma, &KeyFlags::HeldUp}) {
    KeyFlags keys;
    keys.*flag = true;
    // Set again for each key, because the previous pass cleared it.
    camera.BasisValid = true;
    ApplyStaleBasisRule(camera, keys);
    EXPECT_FALSE(camera.BasisValid);
  }
}

}  // namespace
}  // namespace wireview
