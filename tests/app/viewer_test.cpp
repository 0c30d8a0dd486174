#include "app/viewer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "../support/recording_surface.hpp"
#include "camera/motion.hpp"
#include "render/message_sink.hpp"
#include "render/project.hpp"
#include "scene/builtin.hpp"
#include "scene/scene.hpp"

namespace wireview {
namespace {

using testing::RecordingSurface;

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override { viewer_->Load(); }

  // The text of the last "label NAME ..." call.
  std::string LastLabel(const char* name) {
    const auto calls = surface_.Calls(std::string("label ") + name + " ");
    if (calls.empty()) return "<none>";
    return calls.back().substr(7 + std::strlen(name));
  }

  void Click(StatusLabel label, std::string reply) {
    surface_.replies.push_back(std::move(reply));
    viewer_->ClickLabel(label);
  }

  RecordingSurface surface_;
  std::unique_ptr<Viewer> viewer_ = std::make_unique<Viewer>(surface_, surface_);
  CameraState& camera() { return viewer_->camera(); }
};

TEST_F(ViewerTest, LoadSetsDefaultsShowsFovAndDrawsNothing) {
  EXPECT_EQ(surface_.calls, (std::vector<std::string>{"label LabelFOV 90"}));
  EXPECT_EQ(camera().Fov, 90.0F);
  EXPECT_EQ(camera().MoveStep, 0.1F);
  EXPECT_EQ(camera().TurnStep, 3.0F);
  EXPECT_EQ(camera().l, (Vector{0, 0, 1}));
  EXPECT_FALSE(camera().BasisValid);
  EXPECT_FALSE(viewer_->FlyViper());
  EXPECT_TRUE(viewer_->world().Objects[3].Visible);
  EXPECT_EQ(viewer_->world().Objects[1].Name, "floor");
}

TEST_F(ViewerTest, TickWritesFiveLabelsThenTheFrame) {
  surface_.calls.clear();
  viewer_->Tick();
  const std::vector<std::string> head(surface_.calls.begin(), surface_.calls.begin() + 12);
  EXPECT_EQ(head, (std::vector<std::string>{"label LabelX 0", "label LabelY 0", "label LabelZ 0",
                                            "label LabelRo 0", "label LabelEl 0", "clear", "print l=k",
                                            "print n=0", "print n2=0", "print u=j", "print w=0", "width 3"}));
  // One dot width per point of the three visible objects, ten segments per edge.
  EXPECT_EQ(surface_.Calls("width 3").size(), 8U + 64U + 6U);
  EXPECT_EQ(surface_.Calls("width 1").size(), 10U * (8U + 112U + 11U));
  EXPECT_TRUE(surface_.Calls("label LabelFOV").empty());
}

TEST_F(ViewerTest, LabelsRoundDown) {
  viewer_->KeyDown(83);  // S
  viewer_->Tick();
  EXPECT_EQ(LastLabel("LabelZ"), "-0.11");
  viewer_->KeyUp(83);
  viewer_->KeyDown(87);  // W
  for (int i = 0; i < 11; ++i) viewer_->Tick();
  EXPECT_EQ(LastLabel("LabelZ"), "1");
}

TEST_F(ViewerTest, YawAndPitchAreShownRollIsNot) {
  Click(StatusLabel::LabelRo, "12.345");
  Click(StatusLabel::LabelEl, "-0.101");
  viewer_->KeyDown(190);  // period: roll
  viewer_->Tick();
  EXPECT_EQ(LastLabel("LabelRo"), "12.34");
  EXPECT_EQ(LastLabel("LabelEl"), "-0.11");
  EXPECT_EQ(camera().Roll, 3.0);
}

TEST_F(ViewerTest, Command1IsOneMoreTick) {
  viewer_->KeyDown(87);
  viewer_->ClickCommand1();
  EXPECT_EQ(camera().CamPos.z, static_cast<double>(0.1F));
  EXPECT_EQ(LastLabel("LabelZ"), "0.1");
}

TEST_F(ViewerTest, ViperFliesWhileEnterHasItOn) {
  const double start = viewer_->world().Objects[3].Pos.z;
  viewer_->KeyDown(13);
  viewer_->Tick();
  viewer_->ClickCommand1();
  EXPECT_DOUBLE_EQ(viewer_->world().Objects[3].Pos.z, start - 0.1);
  EXPECT_EQ(viewer_->world().Objects[3].Pos.z, (start - 0.05) - 0.05);
  viewer_->KeyDown(13);
  viewer_->Tick();
  EXPECT_EQ(viewer_->world().Objects[3].Pos.z, (start - 0.05) - 0.05);
}

// Enter flies the scene's flying object, whatever its slot, and in a scene
// without one it moves nothing.
TEST_F(ViewerTest, OnlyTheFlyingObjectFlies) {
  for (const int flight : {kNoFlight, 0, 5}) {
    SCOPED_TRACE(flight);
    auto scene = std::make_unique<Scene>();
    for (int slot = 0; slot < 6; ++slot) {
      AllocPoints(scene->Objects, slot, 0);
      scene->Objects[static_cast<std::size_t>(slot)].Visible = true;
    }
    scene->flight_slot = flight;
    viewer_->Load(std::move(scene));
    viewer_->KeyDown(13);
    viewer_->Tick();
    viewer_->Tick();
    for (int slot = 0; slot < 6; ++slot) {
      const double z = viewer_->world().Objects[static_cast<std::size_t>(slot)].Pos.z;
      EXPECT_EQ(z, slot == flight ? -0.05 - 0.05 : 0.0) << "slot " << slot;
    }
    viewer_->KeyDown(13);
  }
  // The built-in scene flies its viper again.
  viewer_->Load();
  EXPECT_EQ(viewer_->world().flight_slot, 3);
}

TEST_F(ViewerTest, DialogTitlesAndPrompts) {
  viewer_->KeyDown(87);
  viewer_->Tick();
  surface_.calls.clear();
  Click(StatusLabel::LabelZ, "");
  Click(StatusLabel::LabelFOV, "");
  Click(StatusLabel::LabelX, "");
  Click(StatusLabel::LabelY, "");
  Click(StatusLabel::LabelRo, "");
  Click(StatusLabel::LabelEl, "");
  EXPECT_EQ(surface_.Calls("input "), (std::vector<std::string>{
                                          "input 0.100000001490116 Please enter the Z",
                                          "input 90 Please enter the Field of Vision (90)",
                                          "input 0 Please enter the X",
                                          "input 0 Please enter the Y",
                                          "input 0 Please enter the yaw Angle",
                                          "input 0 Please enter the pitch Angle",
                                      }));
  Click(StatusLabel::LabelFOV, "0.1");
  Click(StatusLabel::LabelFOV, "");
  EXPECT_EQ(surface_.Calls("input ")[7], "input 0.1 Please enter the Field of Vision (90)");
}

TEST_F(ViewerTest, RepliesAreReadAsNumbers) {
  camera().CamPos = {5, 6, 7};
  Click(StatusLabel::LabelX, "");  // cancelled: x becomes 0
  EXPECT_EQ(camera().CamPos.x, 0.0);
  Click(StatusLabel::LabelY, "12abc");
  EXPECT_EQ(camera().CamPos.y, 12.0);
  Click(StatusLabel::LabelZ, "-2.5");
  EXPECT_EQ(camera().CamPos.z, -2.5);
  // the position labels change only at the next tick
  EXPECT_TRUE(surface_.Calls("label LabelY").empty());
  viewer_->Tick();
  EXPECT_EQ(LastLabel("LabelY"), "12");
}

TEST_F(ViewerTest, FieldOfViewRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"45.5", "45.5"}, {"0", "90"},    {"", "90"},     {"junk", "90"},    {"1e-50", "90"},
      {"-30", "-30"},   {"400", "400"}, {"0.1", "0.1"}, {"3e38", "3E+38"},
  };
  for (auto [reply, shown] : cases) {
    surface_.calls.clear();
    Click(StatusLabel::LabelFOV, reply);
    EXPECT_EQ(LastLabel("LabelFOV"), shown) << reply;
  }
  EXPECT_FALSE(camera().BasisValid);  // no dialog touches the basis
}

TEST_F(ViewerTest, RepliesOutsideTheRangeKeepTheValue) {
  camera().CamPos.x = 4;
  Click(StatusLabel::LabelX, "1e309");
  EXPECT_EQ(camera().CamPos.x, 4.0);
  Click(StatusLabel::LabelFOV, "45");
  surface_.calls.clear();
  Click(StatusLabel::LabelFOV, "1e39");  // beyond the 32-bit range
  EXPECT_EQ(camera().Fov, 45.0F);
  EXPECT_TRUE(surface_.Calls("label").empty());
  Click(StatusLabel::LabelFOV, "-1e39");
  EXPECT_EQ(camera().Fov, 45.0F);
}

TEST_F(ViewerTest, HugeCameraValuesStillGiveWholeFrames) {
  Click(StatusLabel::LabelX, "1.7e308");
  viewer_->KeyDown(87);
  viewer_->KeyDown(39);
  viewer_->Tick();
  EXPECT_EQ(LastLabel("LabelX"), "1.7E+308");  // its hundredfold overflows
  EXPECT_EQ(surface_.Calls("width 1").size(), 10U * (8U + 112U + 11U));
  EXPECT_TRUE(std::isfinite(camera().CamPos.x));
  // a sane value brings the view back
  Click(StatusLabel::LabelX, "0");
  viewer_->KeyUp(87);
  viewer_->KeyUp(39);
  viewer_->Tick();
  EXPECT_EQ(LastLabel("LabelX"), "0");
}

// --- the mouse ----------------------------------------------------------------

// A scene of one point, (0, 0, 5) straight ahead of the start camera, on an
// area of 400 × 300: it is drawn at the centre (200, 150).
class ViewerMouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto scene = std::make_unique<Scene>();
    AllocPoints(scene->Objects, 0, 0);
    SetPoint(scene->Objects, 0, 0, 0.0F, 0.0F, 5.0F, 255, "");
    scene->Objects[0].Visible = true;
    viewer_.Load(std::move(scene));
  }

  // Where the one point is drawn in the next frame.
  std::string NextDot() {
    surface_.calls.clear();
    viewer_.Tick();
    const auto dots = surface_.Calls("point ");
    return dots.size() == 1 ? dots[0] : "<" + std::to_string(dots.size()) + " dots>";
  }

  RecordingSurface surface_{400, 300};
  Viewer viewer_{surface_, surface_};
  CameraState& camera() { return viewer_.camera(); }
};

TEST_F(ViewerMouseTest, ThePointAtTheCentreFollowsASmallDrag) {
  struct Case {
    double dx, dy;
    const char* dot;
  };
  // Right and down are positive, as on the screen; 1 pixel is 90/400 degrees
  // across and 90/300 up.
  const Case cases[] = {
      {10, 0, "point 210 150 255"},    {-10, 0, "point 190 150 255"},    {0, 20, "point 200 170 255"},
      {0, -20, "point 200 130 255"},   {7, -12, "point 207 138 255"},    {-3, 4, "point 197 154 255"},
      {0.4, 0.4, "point 200 150 255"}, {0.6, -0.6, "point 201 149 255"},
  };
  for (const Case& c : cases) {
    SetUp();
    viewer_.Drag(c.dx, c.dy);
    EXPECT_EQ(NextDot(), c.dot) << c.dx << ", " << c.dy;
  }
}

TEST_F(ViewerMouseTest, DragsAddUpUntilTheNextTickTurnsByThemOnce) {
  viewer_.Drag(4, -9);
  viewer_.Drag(6, -11);
  EXPECT_EQ(camera().l, (Vector{0, 0, 1}));  // nothing turns before the tick
  EXPECT_EQ(NextDot(), "point 210 130 255");
  const Vector turned = camera().l;
  EXPECT_EQ(NextDot(), "point 210 130 255");
  EXPECT_EQ(camera().l, turned);
}

TEST_F(ViewerMouseTest, ADragTurnsWithTheArrowKeysRotation) {
  // On an area 30 pixels wide and high a pixel is 3 degrees, the turn step:
  // dragging one pixel left turns the camera as Right does for one tick, and
  // one pixel down as Down (look up) does.
  struct Case {
    double dx, dy;
    int key;
  };
  for (const Case c :
       {Case{-1, 0, key::kRight}, Case{1, 0, key::kLeft}, Case{0, 1, key::kDown}, Case{0, -1, key::kUp}}) {
    RecordingSurface keys_surface(30, 30);
    Viewer by_key(keys_surface, keys_surface);
    by_key.Load();
    by_key.KeyDown(key::kPeriod);  // a rolled camera: the turns follow n2 and n
    by_key.Tick();
    by_key.KeyUp(key::kPeriod);

    RecordingSurface drag_surface(30, 30);
    Viewer by_drag(drag_surface, drag_surface);
    by_drag.Load();
    by_drag.KeyDown(key::kPeriod);
    by_drag.Tick();
    by_drag.KeyUp(key::kPeriod);

    by_key.KeyDown(c.key);
    by_key.Tick();
    by_drag.Drag(c.dx, c.dy);
    by_drag.Tick();
    const CameraState& a = by_key.world().camera;
    const CameraState& b = by_drag.world().camera;
    EXPECT_EQ(b.l, a.l) << c.key;
    EXPECT_EQ(b.n, a.n) << c.key;
    EXPECT_EQ(b.n2, a.n2) << c.key;
    EXPECT_EQ(b.CamPos, a.CamPos) << c.key;
  }
}

TEST_F(ViewerMouseTest, TheDragTurnsBeforeTheKeySteps) {
  // Forward with a drag up the picture (look down 3 degrees on a 30 × 30
  // area): W moves along the look direction the drag has already lowered.
  surface_.SetSize(30, 30);
  viewer_.KeyDown(key::kW);
  viewer_.Drag(0, -1);
  viewer_.Tick();
  EXPECT_LT(camera().CamPos.y, -0.005);
  EXPECT_EQ(camera().CamPos.y, static_cast<double>(camera().MoveStep) * camera().l.y);
}

TEST_F(ViewerMouseTest, NoDragNoTurnAndTheSameFrame) {
  RecordingSurface plain_surface(400, 300);
  Viewer plain(plain_surface, plain_surface);
  plain.Load();
  RecordingSurface dragged_surface(400, 300);
  Viewer dragged(dragged_surface, dragged_surface);
  dragged.Load();
  dragged.Drag(0, 0);
  dragged.Drag(5, 0);
  dragged.Drag(-5, 0);
  dragged.Drag(std::nan(""), 3);
  dragged.Drag(1, INFINITY);
  for (Viewer* v : {&plain, &dragged}) {
    v->Tick();
    v->Tick();
  }
  EXPECT_EQ(dragged_surface.calls, plain_surface.calls);
  EXPECT_EQ(dragged.world().camera.l, (Vector{0, 0, 1}));
  EXPECT_EQ(dragged.world().camera.BasisValid, plain.world().camera.BasisValid);
}

TEST_F(ViewerMouseTest, TheWheelScalesTheFieldOfViewWithinOneTo179) {
  struct Case {
    float start;
    int notches;
    float fov;
    const char* shown;
  };
  const Case cases[] = {
      {90, 1, 81, "81"},     {90, 2, 72.9F, "72.9"},  {90, -1, 100, "100"}, {90, -2, 111.111115F, "111.1111"},
      {90, 1000, 1, "1"},    {90, -1000, 179, "179"}, {1, 1, 1, "1"},       {179, -3, 179, "179"},
      {1.05F, 1, 1, "1"},    {500, 1, 179, "179"},  // a typed field of view beyond the wheel's range
      {-20, -1, 1, "1"},                            // and a mirrored one
      {90, 0, 90, "<none>"},
  };
  for (const Case& c : cases) {
    camera().Fov = c.start;
    surface_.calls.clear();
    viewer_.Wheel(c.notches);
    EXPECT_EQ(camera().Fov, c.fov) << c.start << " by " << c.notches;
    const auto labels = surface_.Calls("label LabelFOV ");
    EXPECT_EQ(labels.empty() ? "<none>" : labels.back().substr(15), c.shown)
        << c.start << " by " << c.notches;
    EXPECT_LE(labels.size(), 1U);
  }
  // Each notch is stored as a 32-bit value: three notches are three single ones.
  camera().Fov = 90;
  viewer_.Wheel(-3);
  const float three = camera().Fov;
  camera().Fov = 90;
  for (int i = 0; i < 3; ++i) viewer_.Wheel(-1);
  EXPECT_EQ(camera().Fov, three);
  // The wheel changes nothing else, and the next frame uses the new value.
  EXPECT_EQ(camera().l, (Vector{0, 0, 1}));
  EXPECT_FALSE(camera().BasisValid);
}

TEST_F(ViewerMouseTest, ResetCameraStartsTheCameraAfreshAndDropsAPendingDrag) {
  viewer_.KeyDown(key::kW);
  viewer_.KeyDown(key::kRight);
  viewer_.KeyDown(key::kComma);
  viewer_.Tick();
  viewer_.KeyUp(key::kW);
  viewer_.KeyUp(key::kRight);
  viewer_.KeyUp(key::kComma);
  viewer_.Wheel(3);
  surface_.calls.clear();
  viewer_.Drag(50, 50);
  viewer_.ResetCamera();
  EXPECT_EQ(surface_.calls, (std::vector<std::string>{"label LabelFOV 90"}));

  RecordingSurface fresh_surface(400, 300);
  Viewer fresh(fresh_surface, fresh_surface);
  fresh.Load();
  const CameraState& a = camera();
  const CameraState& b = fresh.world().camera;
  EXPECT_EQ(a.CamPos, b.CamPos);
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.u, b.u);
  EXPECT_EQ(a.Roll, b.Roll);
  EXPECT_EQ(a.Fov, b.Fov);
  EXPECT_EQ(a.BasisValid, b.BasisValid);
  EXPECT_EQ(NextDot(), "point 200 150 255");
}

TEST_F(ViewerTest, DrawLastFrameDrawsTheTicksFrameAgainAndChangesNothing) {
  RecordingSurface again;
  viewer_->DrawLastFrame(again);
  EXPECT_TRUE(again.calls.empty());  // no tick yet
  EXPECT_FALSE(viewer_->LastFrameArea().has_value());

  viewer_->KeyDown(key::kEnter);  // the viper flies on after the frame
  viewer_->KeyDown(key::kRight);  // and the frame rebuilds a stale basis
  viewer_->KeyDown(key::kW);
  surface_.labels_checked = false;
  surface_.calls.clear();
  viewer_->Tick();
  const std::vector<std::string> frame(surface_.calls.begin() + 5, surface_.calls.end());
  ASSERT_EQ(frame.front(), "clear");

  const CameraState before = camera();
  const Vector viper = viewer_->world().Objects[3].Pos;
  surface_.labels_checked = true;
  surface_.SetSize(300, 200);
  surface_.calls.clear();
  viewer_->DrawLastFrame(again);
  EXPECT_EQ(again.calls, frame);
  EXPECT_TRUE(surface_.calls.empty());
  EXPECT_EQ(camera().l, before.l);
  EXPECT_EQ(camera().n, before.n);
  EXPECT_EQ(camera().BasisValid, before.BasisValid);
  EXPECT_EQ(viewer_->world().Objects[3].Pos, viper);
  ASSERT_TRUE(viewer_->LastFrameArea().has_value());
  EXPECT_EQ(viewer_->LastFrameArea()->width, 556.0F);

  // A new scene has no last frame.
  viewer_->Load();
  again.calls.clear();
  viewer_->DrawLastFrame(again);
  EXPECT_TRUE(again.calls.empty());
}

// --- orbit and fit to view ----------------------------------------------------

// A scene whose box of visible points is centred on (0, 0, 5), straight ahead
// of the start camera, on the default area of 556 × 452. Its points are
// uneven, so that their mean is not the box's centre, and they hang from an
// object placed at the centre, so that the box is in world coordinates; a
// far point of a hidden object takes no part.
class ViewerOrbitTest : public ::testing::Test {
 protected:
  void SetUp() override { viewer_.Load(MakeScene()); }

  static std::unique_ptr<Scene> MakeScene() {
    auto scene = std::make_unique<Scene>();
    SceneTable& objects = scene->Objects;
    AllocPoints(objects, 0, 3);
    SetPoint(objects, 0, 0, -1.0F, -0.5F, -1.0F, 255, "");
    SetPoint(objects, 0, 1, 1.0F, 0.5F, 1.0F, 255, "");
    SetPoint(objects, 0, 2, 0.9F, 0.4F, 0.9F, 255, "");
    SetPoint(objects, 0, 3, 0.8F, -0.2F, 0.5F, 255, "");
    objects[0].Pos = Vector{0, 0, 5};
    objects[0].Visible = true;
    AllocPoints(objects, 1, 0);
    SetPoint(objects, 1, 0, 100.0F, 100.0F, 100.0F, 255, "");
    return scene;
  }

  // The angles at which the camera sees `where`.
  ViewAngles Seen(const Vector& where) {
    CameraState copy = camera();
    SceneObject object;
    object.Pos = where;
    SilentMessages messages;
    ViewAngles angles;
    ProjectPoint(copy, object, ScenePoint{}, messages, angles);
    return angles;
  }
  double Distance() {
    const Vector& p = camera().CamPos;
    return std::sqrt(p.x * p.x + p.y * p.y + (p.z - 5) * (p.z - 5));
  }

  RecordingSurface surface_{556, 452};
  Viewer viewer_{surface_, surface_};
  CameraState& camera() { return viewer_.camera(); }
};

void ExpectNear(const Vector& got, const Vector& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-9) << what;
  EXPECT_NEAR(got.y, want.y, 1e-9) << what;
  EXPECT_NEAR(got.z, want.z, 1e-9) << what;
}

TEST_F(ViewerOrbitTest, AnOrbitGoesRoundTheCentreByTheDragsAngles) {
  struct Case {
    const char* name;
    double dx, dy;
    Vector position;  // where the camera ends, 5 from the centre
    Vector look;
  };
  // 556 pixels across are 90 degrees, 452 up are 90 degrees.
  const double h = 5.0 * std::sqrt(0.5);
  const double r = std::sqrt(0.5);
  const Case cases[] = {
      {"a quarter turn right: level with the centre, on its left", 556, 0, {-5, 0, 5}, {1, 0, 0}},
      {"a quarter turn left", -556, 0, {5, 0, 5}, {-1, 0, 0}},
      {"half a turn", 1112, 0, {0, 0, 10}, {0, 0, -1}},
      {"an eighth up: over the centre", 0, 226, {0, h, 5 - h}, {0, -r, r}},
      {"an eighth down", 0, -226, {0, -h, 5 - h}, {0, r, r}},
  };
  for (const Case& c : cases) {
    SetUp();
    viewer_.Tick();
    viewer_.Orbit(c.dx, c.dy);
    viewer_.Tick();
    ExpectNear(camera().CamPos, c.position, c.name);
    ExpectNear(camera().l, c.look, c.name);
    const ViewAngles centre = Seen(Vector{0, 0, 5});
    EXPECT_NEAR(centre.H, 0.0, 1e-7) << c.name;
    EXPECT_NEAR(centre.V, 0.0, 1e-7) << c.name;
  }
}

TEST_F(ViewerOrbitTest, TheCentreComesToTheMiddleAndTheDistanceStays) {
  // Moved and turned away from the centre first: the orbit keeps the
  // distance it finds and ends with the centre in the middle of the picture.
  viewer_.Drag(40, -25);
  viewer_.KeyDown(key::kD);
  for (int i = 0; i < 7; ++i) viewer_.Tick();
  viewer_.KeyUp(key::kD);
  const double before = Distance();
  ASSERT_GT(std::fabs(Seen(Vector{0, 0, 5}).H), 1.0);
  viewer_.Orbit(123, 45);
  viewer_.Orbit(-23, 5);  // orbits add up until the tick
  viewer_.Tick();
  EXPECT_NEAR(Distance(), before, 1e-9);
  const ViewAngles centre = Seen(Vector{0, 0, 5});
  EXPECT_NEAR(centre.H, 0.0, 1e-7);
  EXPECT_NEAR(centre.V, 0.0, 1e-7);
}

TEST_F(ViewerOrbitTest, TheOrbitWaitsForTheTickAndStopsShortOfTheVertical) {
  viewer_.Tick();
  const Vector start = camera().CamPos;
  viewer_.Orbit(0, 100000);
  EXPECT_EQ(camera().CamPos, start);  // turned at the next tick, not before
  viewer_.Tick();
  EXPECT_NEAR(camera().CamPos.y, 5 * std::sin(89 * std::numbers::pi / 180), 1e-9);
  viewer_.Orbit(0, 1000);
  viewer_.Tick();
  EXPECT_NEAR(camera().CamPos.y, 5 * std::sin(89 * std::numbers::pi / 180), 1e-9);
  EXPECT_TRUE(std::isfinite(camera().n2.x) && std::isfinite(camera().n2.z));
  // And back down from there.
  viewer_.Orbit(0, -452);
  viewer_.Tick();
  EXPECT_NEAR(camera().CamPos.y, -5 * std::sin(1 * std::numbers::pi / 180), 1e-9);
}

TEST_F(ViewerOrbitTest, WhatDoesNotOrbit) {
  viewer_.Tick();
  const CameraState start = camera();
  viewer_.Orbit(std::nan(""), 3);
  viewer_.Orbit(1, INFINITY);
  viewer_.Orbit(0, 0);
  viewer_.Tick();
  EXPECT_EQ(camera().CamPos, start.CamPos);
  EXPECT_EQ(camera().l, start.l);
  // Without a visible point there is no centre to go round.
  auto empty = std::make_unique<Scene>();
  viewer_.Load(std::move(empty));
  viewer_.Tick();
  viewer_.Orbit(100, 100);
  viewer_.Tick();
  EXPECT_EQ(camera().CamPos, (Vector{0, 0, 0}));
  // A camera at the centre has no distance to keep.
  SetUp();
  camera().CamPos = Vector{0, 0, 5};
  viewer_.Orbit(100, 100);
  viewer_.Tick();
  EXPECT_EQ(camera().CamPos, (Vector{0, 0, 5}));
  EXPECT_EQ(camera().l, (Vector{0, 0, 1}));
  // Reset camera drops an orbit not yet turned.
  viewer_.Orbit(556, 0);
  viewer_.ResetCamera();
  viewer_.Tick();
  EXPECT_EQ(camera().CamPos, (Vector{0, 0, 0}));
}

TEST_F(ViewerOrbitTest, FitBringsEveryPointBackWithTheOutermostAtThirtyDegrees) {
  struct Case {
    const char* name;
    std::function<void()> move;
  };
  const Case cases[] = {
      {"flown back and aside, turned and rolled",
       [this] {
         viewer_.KeyDown(key::kS);
         viewer_.KeyDown(key::kA);
         viewer_.KeyDown(key::kRight);
         viewer_.KeyDown(key::kComma);
         for (int i = 0; i < 5; ++i) viewer_.Tick();
         viewer_.KeyUp(key::kRight);
         viewer_.KeyUp(key::kComma);
         for (int i = 0; i < 200; ++i) viewer_.Tick();
         viewer_.KeyUp(key::kS);
         viewer_.KeyUp(key::kA);
       }},
      {"inside the scene",
       [this] {
         camera().CamPos = Vector{0.1, 0, 4.9};
       }},
      {"far ahead, looking back",
       [this] {
         camera().CamPos = Vector{0, 0, 50};
         camera().l = Vector{0, 0, -1};
         camera().BasisValid = false;
       }},
  };
  for (const Case& c : cases) {
    SetUp();
    viewer_.Tick();
    c.move();
    viewer_.Tick();
    const Vector look = camera().l;
    const double roll = camera().Roll;
    viewer_.Fit();
    EXPECT_EQ(camera().l, look) << c.name;
    EXPECT_EQ(camera().Roll, roll) << c.name;
    double outermost = 0.0;
    const SceneObject& object = viewer_.world().Objects[0];
    for (const ScenePoint& p : object.Points.items()) {
      const ViewAngles seen = Seen(Vector{p.x + object.Pos.x, p.y + object.Pos.y, p.z + object.Pos.z});
      outermost = std::max({outermost, std::fabs(seen.H), std::fabs(seen.V)});
    }
    EXPECT_NEAR(outermost, 30.0, 1e-6) << c.name;
    // Every dot is drawn in the next frame.
    surface_.calls.clear();
    viewer_.Tick();
    EXPECT_EQ(surface_.Calls("point ").size(), 4U) << c.name;
  }
}

TEST_F(ViewerOrbitTest, FitWithoutAVisiblePointLeavesTheCamera) {
  viewer_.Load(std::make_unique<Scene>());
  camera().CamPos = Vector{1, 2, 3};
  viewer_.Fit();
  EXPECT_EQ(camera().CamPos, (Vector{1, 2, 3}));
}

// --- frames left out when nothing changed -----------------------------------

// A viewer whose ticks leave out a frame that would be the last one drawn,
// as the window's do.
class ViewerRedrawTest : public ::testing::Test {
 protected:
  void SetUp() override { viewer_.Load(); }

  // One tick; whether it drew its frame, which the canvas must agree with.
  bool Tick() {
    const std::size_t clears = surface_.Calls("clear").size();
    const bool drew = viewer_.Tick(Viewer::Redraw::WhenChanged);
    EXPECT_EQ(surface_.Calls("clear").size() - clears, drew ? 1U : 0U);
    return drew;
  }
  // The first frame builds the basis, so the second, whose overlay shows it,
  // is another frame; from the third on nothing has changed.
  void Settle() {
    ASSERT_TRUE(Tick());
    ASSERT_TRUE(Tick());
    ASSERT_FALSE(Tick());
  }

  RecordingSurface surface_;
  Viewer viewer_{surface_, surface_};
};

TEST_F(ViewerRedrawTest, NothingChangedLeavesTheFrameOutAndTheTickGoesOn) {
  Settle();
  for (int i = 0; i < 5; ++i) {
    surface_.calls.clear();
    EXPECT_FALSE(Tick());
    // The tick still writes its five labels, and nothing else.
    EXPECT_EQ(surface_.calls, (std::vector<std::string>{"label LabelX 0", "label LabelY 0", "label LabelZ 0",
                                                        "label LabelRo 0", "label LabelEl 0"}));
  }
  // Asked to, the tick draws the frame all the same, as the headless mode's
  // ticks always do.
  EXPECT_TRUE(viewer_.Tick(Viewer::Redraw::EveryTick));
  EXPECT_TRUE(viewer_.Tick());
  EXPECT_FALSE(Tick());
}

struct RedrawCase {
  const char* what;
  std::function<void(Viewer&, RecordingSurface&)> change;
  // Whether the frames come to rest again once the change is made: not while
  // a key is held or the viper flies.
  bool settles = true;
};

// One step of a number, the least change there is.
double Next(double v) { return std::nextafter(v, 1e300); }
float Next(float v) { return std::nextafter(v, 1e30F); }

TEST_F(ViewerRedrawTest, EachThingTheFrameReadsMakesTheNextFrameDrawn) {
  auto camera = [](void (*edit)(CameraState&)) {
    return [edit](Viewer& v, RecordingSurface&) { edit(v.camera()); };
  };
  const RedrawCase cases[] = {
      // Every camera field, by the least step or by its sign bit alone.
      {"Pitch", camera([](CameraState& c) { c.Pitch = Next(c.Pitch); })},
      {"Yaw", camera([](CameraState& c) { c.Yaw = Next(c.Yaw); })},
      {"CamPos.x as -0", camera([](CameraState& c) { c.CamPos.x = -0.0; })},
      {"CamPos.y", camera([](CameraState& c) { c.CamPos.y = Next(c.CamPos.y); })},
      {"CamPos.z", camera([](CameraState& c) { c.CamPos.z = Next(c.CamPos.z); })},
      {"Roll", camera([](CameraState& c) { c.Roll = Next(c.Roll); })},
      {"Fov", camera([](CameraState& c) { c.Fov = Next(c.Fov); })},
      {"l", camera([](CameraState& c) { c.l.z = Next(c.l.z); })},
      {"u", camera([](CameraState& c) { c.u.x = -c.u.x; })},
      {"w", camera([](CameraState& c) { c.w.y = Next(c.w.y); })},
      {"n2", camera([](CameraState& c) { c.n2.x = Next(c.n2.x); })},
      {"n", camera([](CameraState& c) { c.n.y = Next(c.n.y); })},
      {"BasisValid", camera([](CameraState& c) { c.BasisValid = false; })},
      {"MoveStep", camera([](CameraState& c) { c.MoveStep = Next(c.MoveStep); })},
      {"TurnStep", camera([](CameraState& c) { c.TurnStep = Next(c.TurnStep); })},
      // What moves the camera.
      {"a key held", [](Viewer& v, RecordingSurface&) { v.KeyDown(key::kW); }, false},
      {"a drag", [](Viewer& v, RecordingSurface&) { v.Drag(1, 0); }},
      {"a wheel notch", [](Viewer& v, RecordingSurface&) { v.Wheel(1); }},
      {"a typed value",
       [](Viewer& v, RecordingSurface& s) {
         s.replies.push_back("0.5");
         v.ClickLabel(StatusLabel::LabelX);
       }},
      {"Reset camera", [](Viewer& v, RecordingSurface&) { v.ResetCamera(); }},
      {"an orbit", [](Viewer& v, RecordingSurface&) { v.Orbit(0, 3); }},
      {"a fit to view", [](Viewer& v, RecordingSurface&) { v.Fit(); }},
      // The rest of what the frame is drawn from.
      {"CheckLabels", [](Viewer&, RecordingSurface& s) { s.labels_checked = false; }},
      {"the drawing area", [](Viewer&, RecordingSurface& s) { s.SetSize(556, 451); }},
      {"a load of the built-in scene", [](Viewer& v, RecordingSurface&) { v.Load(); }},
      {"a load of another scene",
       [](Viewer& v, RecordingSurface&) {
         auto scene = std::make_unique<Scene>();
         BuildScene(scene->Objects);
         v.Load(std::move(scene));
       }},
      {"the same scene put in its place",
       [](Viewer& v, RecordingSurface&) {
         auto scene = std::make_unique<Scene>();
         BuildScene(scene->Objects);
         scene->flight_slot = kViperSlot;
         v.ReplaceScene(std::move(scene));
       }},
      // Enter's flight moves the viper after the frame: from the tick after
      // on.
      {"the viper's flight",
       [](Viewer& v, RecordingSurface&) {
         v.KeyDown(key::kEnter);
         v.Tick(Viewer::Redraw::WhenChanged);
       },
       false},
  };
  for (const RedrawCase& c : cases) {
    SCOPED_TRACE(c.what);
    surface_ = RecordingSurface();
    viewer_.Load();
    Settle();
    c.change(viewer_, surface_);
    EXPECT_TRUE(Tick());
    EXPECT_TRUE(!c.settles || !Tick() || !Tick() || !Tick()) << "the frames did not come to rest";
    if (!c.settles) {
      EXPECT_TRUE(Tick()) << "a held key or the flight left a frame out";
    }
    viewer_.KeyUp(key::kW);
    if (viewer_.FlyViper()) viewer_.KeyDown(key::kEnter);
  }
}

TEST_F(ViewerRedrawTest, WhatChangesNoInputLeavesTheFrameOut) {
  const RedrawCase cases[] = {
      {"the value typed that was there",
       [](Viewer& v, RecordingSurface& s) {
         s.replies.push_back("0");
         v.ClickLabel(StatusLabel::LabelX);
       }},
      {"a box cancelled on the field of view",
       [](Viewer& v, RecordingSurface& s) {
         s.replies.push_back("");  // 0: the field of view stays 90
         v.ClickLabel(StatusLabel::LabelFOV);
       }},
      {"a key let go that was not held", [](Viewer& v, RecordingSurface&) { v.KeyUp(key::kW); }},
      {"a key the camera does not use", [](Viewer& v, RecordingSurface&) { v.KeyDown(key::kHome); }},
      {"a drag of nothing", [](Viewer& v, RecordingSurface&) { v.Drag(0, 0); }},
      {"no wheel notch", [](Viewer& v, RecordingSurface&) { v.Wheel(0); }},
      {"no scene to put in place", [](Viewer& v, RecordingSurface&) { v.ReplaceScene(nullptr); }},
      {"another thread count", [](Viewer& v, RecordingSurface&) { v.SetThreads(3); }},
      {"CheckLabels ticked again", [](Viewer&, RecordingSurface& s) { s.labels_checked = true; }},
  };
  for (const RedrawCase& c : cases) {
    SCOPED_TRACE(c.what);
    Settle();
    c.change(viewer_, surface_);
    EXPECT_FALSE(Tick());
    viewer_.Load();
  }
}

// Enter in a scene without a flying object moves nothing, so nothing is drawn.
TEST_F(ViewerRedrawTest, EnterWithNothingToFlyLeavesTheFrameOut) {
  auto scene = std::make_unique<Scene>();
  BuildScene(scene->Objects);
  viewer_.Load(std::move(scene));
  Settle();
  viewer_.KeyDown(key::kEnter);
  ASSERT_TRUE(viewer_.FlyViper());
  EXPECT_FALSE(Tick());
  EXPECT_FALSE(Tick());
}

TEST_F(ViewerRedrawTest, AFrameThatShowedTheBoxIsDrawnAgainAndShowsItAgain) {
  Settle();
  // A look vector of length 2 with the basis left valid: every projection's
  // cosine is out of range, and the frame shows the box.
  viewer_.camera().l = {0, 0, 2};
  for (int i = 0; i < 3; ++i) {
    const std::size_t boxes = surface_.Calls("msgbox ").size();
    EXPECT_TRUE(Tick()) << i;
    EXPECT_GT(surface_.Calls("msgbox ").size(), boxes) << i;
  }
  viewer_.camera().l = {0, 0, 1};
  EXPECT_TRUE(Tick());
  EXPECT_FALSE(Tick());
}

// Bit for bit what the camera holds, in hexadecimal floating point.
std::string CameraBits(const CameraState& c) {
  char text[1024];
  std::snprintf(
      text, sizeof text,
      "%a %a (%a %a %a) %a %a l(%a %a %a) u(%a %a %a) w(%a %a %a) n2(%a %a %a) n(%a %a %a) %d %a %a", c.Pitch,
      c.Yaw, c.CamPos.x, c.CamPos.y, c.CamPos.z, c.Roll, static_cast<double>(c.Fov), c.l.x, c.l.y, c.l.z,
      c.u.x, c.u.y, c.u.z, c.w.x, c.w.y, c.w.z, c.n2.x, c.n2.y, c.n2.z, c.n.x, c.n.y, c.n.z,
      c.BasisValid ? 1 : 0, static_cast<double>(c.MoveStep), static_cast<double>(c.TurnStep));
  return text;
}

// One viewer drawing every tick and one leaving frames out, driven alike by
// seeded random events: after every tick both have the same camera and
// labels, and the frame the second last drew is the frame the first just
// drew. Keys that cancel each other out (Shift with Space, Left with Right)
// leave the camera where it was with a stale basis, which is the case where
// the frame left out must also leave the camera as the drawn one did.
TEST(ViewerRedrawEquivalenceTest, AFrameLeftOutIsTheFrameThatWouldHaveBeenDrawn) {
  struct Side {
    RecordingSurface surface{300, 200};
    Viewer viewer{surface, surface};
    std::vector<std::string> frame;   // the last frame drawn
    std::vector<std::string> labels;  // the last tick's labels
    void Tick(Viewer::Redraw redraw) {
      surface.calls.clear();
      viewer.Tick(redraw);
      auto clear = std::find(surface.calls.begin(), surface.calls.end(), "clear");
      labels.assign(surface.calls.begin(), clear);
      if (clear != surface.calls.end()) frame.assign(clear, surface.calls.end());
    }
  };
  const int keys[] = {key::kLeft, key::kRight, key::kUp, key::kDown, key::kComma, key::kPeriod,
                      key::kA,    key::kD,     key::kW,  key::kS,    key::kSpace, key::kShift};
  const char* replies[] = {"0", "0.5", "-2", "1e300", "90", "45", ""};
  for (const std::uint32_t seed : {1U, 2U, 3U}) {
    SCOPED_TRACE(seed);
    Side every;
    Side resting;
    every.viewer.Load();
    resting.viewer.Load();
    std::mt19937 rng(seed);
    long left_out = 0;
    for (int event = 0; event < 1500; ++event) {
      const auto c = rng() % 100;
      const auto both = [&](const std::function<void(Side&)>& act) {
        act(every);
        act(resting);
      };
      if (c < 8) {
        const int k = keys[rng() % std::size(keys)];
        both([k](Side& s) { s.viewer.KeyDown(k); });
      } else if (c < 16) {
        const int k = keys[rng() % std::size(keys)];
        both([k](Side& s) { s.viewer.KeyUp(k); });
      } else if (c < 22) {
        both([&keys](Side& s) {
          for (const int k : keys) s.viewer.KeyUp(k);
        });
      } else if (c < 24) {
        both([](Side& s) { s.viewer.KeyDown(key::kEnter); });
      } else if (c < 27) {
        const double dx = static_cast<double>(rng() % 7) - 3.0;
        both([dx](Side& s) { s.viewer.Drag(dx, 0); });
      } else if (c < 29) {
        const int notches = static_cast<int>(rng() % 3) - 1;
        both([notches](Side& s) { s.viewer.Wheel(notches); });
      } else if (c < 31) {
        const float w = 200.0F + static_cast<float>(rng() % 3);
        both([w](Side& s) { s.surface.SetSize(w, 200); });
      } else if (c < 33) {
        const bool on = rng() % 2 == 0;
        both([on](Side& s) { s.surface.labels_checked = on; });
      } else if (c < 36) {
        const auto label = static_cast<StatusLabel>(rng() % kStatusLabelCount);
        const std::string reply = replies[rng() % std::size(replies)];
        both([label, reply](Side& s) {
          s.surface.replies.push_back(reply);
          s.viewer.ClickLabel(label);
        });
      } else if (c < 37) {
        both([](Side& s) { s.viewer.ResetCamera(); });
      } else {
        every.Tick(Viewer::Redraw::EveryTick);
        resting.Tick(Viewer::Redraw::WhenChanged);
        if (resting.surface.calls.size() == resting.labels.size()) ++left_out;
        ASSERT_EQ(CameraBits(resting.viewer.world().camera), CameraBits(every.viewer.world().camera))
            << "event " << event;
        ASSERT_EQ(resting.labels, every.labels) << "event " << event;
        ASSERT_EQ(resting.frame, every.frame) << "event " << event;
      }
    }
    // The script rests often enough for frames to be left out.
    EXPECT_GT(left_out, 50);
  }
}

TEST(StatusTextTest, FloorOfTheHundredfold) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {-0.101, "-0.11"},
      {0.999, "0.99"},
      {1.00000001, "1"},
      {-1e-300, "-0.01"},
      {123.456, "123.45"},
      {DBL_MAX, "1.79769313486232E+308"},
      {-DBL_MAX, "-1.79769313486232E+308"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(StatusText(value), text) << value;
}

}  // namespace
}  // namespace wireview
