#include "render/project.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "../support/recording_surface.hpp"
#include "app/viewer.hpp"

namespace wireview {
namespace {

using testing::RecordingSurface;

// The path this run's viewer projects by: the processor's, or the scalar
// path where WIREVIEW_PROJECTION forces it (the suite runs both ways).
ProjectionPath RunPath() { return FrameOptionsFromEnvironment().path; }

class ProjectPointTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCameraDefaults(camera_); }

  ViewAngles Project(float x, float y, float z) {
    ScenePoint point;
    point.x = x;
    point.y = y;
    point.z = z;
    ViewAngles result{123, 456};
    ProjectPointBy(RunPath(), camera_, object_, point, messages_, result);
    return result;
  }

  CameraState camera_;
  SceneObject object_;
  RecordingSurface messages_;
};

TEST_F(ProjectPointTest, StartBasisTable) {
  struct Case {
    float x, y, z;
    double V, H;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {0, 0, 5, 0, 0},
      {0, 0, -3, 0, 180},
      {0, 2, 0, 90, 0},
      {0, -2, 0, -90, 0},
      {2, 0, 0, 90, 90},
      {-2, 0, 0, -90, -90},
      {1, 1, 2, 26.5650511770780, 26.5650511770780},
      {2, -1, 2, -26.5650511770780, 45},
      {-1, 0.5F, 3, 9.46232220802562, -18.4349488229220},
  };
  for (const auto& c : cases) {
    const ViewAngles r = Project(c.x, c.y, c.z);
    EXPECT_NEAR(r.V, c.V, 1e-9) << c.x << ", " << c.y << ", " << c.z;
    EXPECT_NEAR(r.H, c.H, 1e-9) << c.x << ", " << c.y << ", " << c.z;
  }
  EXPECT_TRUE(camera_.BasisValid);
  EXPECT_TRUE(messages_.calls.empty());
}

TEST_F(ProjectPointTest, WorksRelativeToTheCameraAndTheObjectOrigin) {
  object_.Pos = {0.5, 0, 1};
  camera_.CamPos = {1.5, 0.5, 1};
  const ViewAngles r = Project(0, 1, 3);  // d = (-1, 0.5, 3), the worked example
  EXPECT_NEAR(r.V, 9.4623, 1e-4);
  EXPECT_NEAR(r.H, -18.4349, 1e-4);
}

TEST_F(ProjectPointTest, PerComponentMatchAcceptsEitherSign) {
  camera_.l = {0.6, 0, 0.8};
  camera_.n = {0, 1, 0};
  camera_.n2 = {0.8, 0, -0.6};
  camera_.BasisValid = true;
  // The offsets come from the object's 64-bit origin, so that d is exact.
  // h = (-0.6, 0, 0.8) matches l component by component, so H stays unsigned
  object_.Pos = {-0.6, 0, 0.8};
  EXPECT_NEAR(Project(0, 0, 0).H, 73.7397952917019, 1e-9);
  object_.Pos = {-0.61, 0, 0.8};
  EXPECT_NEAR(Project(0, 0, 0).H, -74.1954, 1e-4);
}

TEST_F(ProjectPointTest, DegenerateBasisGivesIeeeInfinities) {
  camera_.l = {0, 1, 0};  // straight up: n and n2 become zero vectors
  const ViewAngles r = Project(1, 0, 0);
  // h = (1, 0, 0): r = l x h = (0, 0, -1), so s = -1 / 0 = -infinity
  EXPECT_TRUE(std::isinf(r.H));
  EXPECT_LT(r.H, 0);
  EXPECT_TRUE(std::isinf(r.V) || std::isnan(r.V));
}

TEST_F(ProjectPointTest, HugeOffsetsAbandonStepsButStillGiveAResult) {
  camera_.CamPos = {-1.7e308, 0, 0};
  const ViewAngles r = Project(1.7e38F, 0, 0);
  // d.x is finite but its square overflows: every step that needs the length
  // is abandoned, h and v stay zero, and both angles are 90 before signing.
  EXPECT_EQ(r.V, 0.0);
  EXPECT_EQ(r.H, 0.0);
  camera_.CamPos = {0, 0, 0};
  EXPECT_NEAR(Project(1, 1, 2).H, 26.5651, 1e-4);  // nothing carried over
}

}  // namespace
}  // namespace wireview

namespace wireview {
namespace {

TEST(ProjectPointBoxTest, OutOfRangeCosineShowsTheBoxAndGoesOn) {
  CameraState camera;
  SetCameraDefaults(camera);
  checkNok(camera);
  camera.l = {0, 0, 2};  // not a unit vector: dot products reach 2
  SceneObject object;
  ScenePoint point;
  point.z = 5;
  testing::RecordingSurface messages;
  ViewAngles result;
  ProjectPointBy(RunPath(), camera, object, point, messages, result);
  EXPECT_EQ(messages.calls,
            (std::vector<std::string>{"msgbox 16 Error! Condition: -1 <= y <= 1 not correct where y=2 !",
                                      "msgbox 16 Error! Condition: -1 <= y <= 1 not correct where y=2 !"}));
  EXPECT_EQ(result.H, 0.0);
  EXPECT_EQ(result.V, 0.0);
}

}  // namespace
}  // namespace wireview
