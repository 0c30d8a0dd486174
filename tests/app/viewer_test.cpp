#include "app/viewer.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

#include "../support/recording_surface.hpp"
#include "camera/motion.hpp"
#include "scene/scene.hpp"

namespace wireview {
namespace {

using testing::RecordingSurface;

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override { viewer->Load(); }

  // The text of the last "label NAME ..." call.
  std::string LastLabel(const char* name) {
    const auto calls = surface.Calls(std::string("label ") + name + " ");
    if (calls.empty()) return "<none>";
    return calls.back().substr(7 + std::strlen(name));
  }

  void Click(StatusLabel label, std::string reply) {
    surface.replies.push_back(std::move(reply));
    viewer->ClickLabel(label);
  }

  RecordingSurface surface;
  std::unique_ptr<Viewer> viewer = std::make_unique<Viewer>(surface, surface);
  CameraState& camera() { return viewer->world().camera; }
};

TEST_F(ViewerTest, LoadSetsDefaultsShowsFovAndDrawsNothing) {
  EXPECT_EQ(surface.calls, (std::vector<std::string>{"label LabelFOV 90"}));
  EXPECT_EQ(camera().Fov, 90.0F);
  EXPECT_EQ(camera().MoveStep, 0.1F);
  EXPECT_EQ(camera().TurnStep, 3.0F);
  EXPECT_EQ(camera().l, (Vector{0, 0, 1}));
  EXPECT_FALSE(camera().BasisValid);
  EXPECT_FALSE(viewer->FlyViper());
  EXPECT_TRUE(viewer->world().Objects[3].Visible);
  EXPECT_EQ(viewer->world().Objects[1].Name, "floor");
}

TEST_F(ViewerTest, TickWritesFiveLabelsThenTheFrame) {
  surface.calls.clear();
  viewer->Tick();
  const std::vector<std::string> head(surface.calls.begin(), surface.calls.begin() + 12);
  EXPECT_EQ(head, (std::vector<std::string>{"label LabelX 0", "label LabelY 0", "label LabelZ 0",
                                            "label LabelRo 0", "label LabelEl 0", "clear", "print l=k",
                                            "print n=0", "print n2=0", "print u=j", "print w=0", "width 3"}));
  // One dot width per point of the three visible objects, ten segments per edge.
  EXPECT_EQ(surface.Calls("width 3").size(), 8U + 64U + 6U);
  EXPECT_EQ(surface.Calls("width 1").size(), 10U * (8U + 112U + 11U));
  EXPECT_TRUE(surface.Calls("label LabelFOV").empty());
}

TEST_F(ViewerTest, LabelsRoundDown) {
  viewer->KeyDown(83);  // S
  viewer->Tick();
  EXPECT_EQ(LastLabel("LabelZ"), "-0.11");
  viewer->KeyUp(83);
  viewer->KeyDown(87);  // W
  for (int i = 0; i < 11; ++i) viewer->Tick();
  EXPECT_EQ(LastLabel("LabelZ"), "1");
}

TEST_F(ViewerTest, YawAndPitchAreShownRollIsNot) {
  Click(StatusLabel::LabelRo, "12.345");
  Click(StatusLabel::LabelEl, "-0.101");
  viewer->KeyDown(190);  // period: roll
  viewer->Tick();
  EXPECT_EQ(LastLabel("LabelRo"), "12.34");
  EXPECT_EQ(LastLabel("LabelEl"), "-0.11");
  EXPECT_EQ(camera().Roll, 3.0);
}

TEST_F(ViewerTest, Command1IsOneMoreTick) {
  viewer->KeyDown(87);
  viewer->ClickCommand1();
  EXPECT_EQ(camera().CamPos.z, static_cast<double>(0.1F));
  EXPECT_EQ(LastLabel("LabelZ"), "0.1");
}

TEST_F(ViewerTest, ViperFliesWhileEnterHasItOn) {
  const double start = viewer->world().Objects[3].Pos.z;
  viewer->KeyDown(13);
  viewer->Tick();
  viewer->ClickCommand1();
  EXPECT_DOUBLE_EQ(viewer->world().Objects[3].Pos.z, start - 0.1);
  EXPECT_EQ(viewer->world().Objects[3].Pos.z, (start - 0.05) - 0.05);
  viewer->KeyDown(13);
  viewer->Tick();
  EXPECT_EQ(viewer->world().Objects[3].Pos.z, (start - 0.05) - 0.05);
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
    viewer->Load(std::move(scene));
    viewer->KeyDown(13);
    viewer->Tick();
    viewer->Tick();
    for (int slot = 0; slot < 6; ++slot) {
      const double z = viewer->world().Objects[static_cast<std::size_t>(slot)].Pos.z;
      EXPECT_EQ(z, slot == flight ? -0.05 - 0.05 : 0.0) << "slot " << slot;
    }
    viewer->KeyDown(13);
  }
  // The built-in scene flies its viper again.
  viewer->Load();
  EXPECT_EQ(viewer->world().flight_slot, 3);
}

TEST_F(ViewerTest, DialogTitlesAndPrompts) {
  viewer->KeyDown(87);
  viewer->Tick();
  surface.calls.clear();
  Click(StatusLabel::LabelZ, "");
  Click(StatusLabel::LabelFOV, "");
  Click(StatusLabel::LabelX, "");
  Click(StatusLabel::LabelY, "");
  Click(StatusLabel::LabelRo, "");
  Click(StatusLabel::LabelEl, "");
  EXPECT_EQ(surface.Calls("input "), (std::vector<std::string>{
                                         "input 0.100000001490116 Please enter the Z",
                                         "input 90 Please enter the Field of Vision (90)",
                                         "input 0 Please enter the X",
                                         "input 0 Please enter the Y",
                                         "input 0 Please enter the yaw Angle",
                                         "input 0 Please enter the pitch Angle",
                                     }));
  Click(StatusLabel::LabelFOV, "0.1");
  Click(StatusLabel::LabelFOV, "");
  EXPECT_EQ(surface.Calls("input ")[7], "input 0.1 Please enter the Field of Vision (90)");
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
  EXPECT_TRUE(surface.Calls("label LabelY").empty());
  viewer->Tick();
  EXPECT_EQ(LastLabel("LabelY"), "12");
}

TEST_F(ViewerTest, FieldOfViewRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"45.5", "45.5"}, {"0", "90"},    {"", "90"},     {"junk", "90"},    {"1e-50", "90"},
      {"-30", "-30"},   {"400", "400"}, {"0.1", "0.1"}, {"3e38", "3E+38"},
  };
  for (auto [reply, shown] : cases) {
    surface.calls.clear();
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
  surface.calls.clear();
  Click(StatusLabel::LabelFOV, "1e39");  // beyond the 32-bit range
  EXPECT_EQ(camera().Fov, 45.0F);
  EXPECT_TRUE(surface.Calls("label").empty());
  Click(StatusLabel::LabelFOV, "-1e39");
  EXPECT_EQ(camera().Fov, 45.0F);
}

TEST_F(ViewerTest, HugeCameraValuesStillGiveWholeFrames) {
  Click(StatusLabel::LabelX, "1.7e308");
  viewer->KeyDown(87);
  viewer->KeyDown(39);
  viewer->Tick();
  EXPECT_EQ(LastLabel("LabelX"), "1.7E+308");  // its hundredfold overflows
  EXPECT_EQ(surface.Calls("width 1").size(), 10U * (8U + 112U + 11U));
  EXPECT_TRUE(std::isfinite(camera().CamPos.x));
  // a sane value brings the view back
  Click(StatusLabel::LabelX, "0");
  viewer->KeyUp(87);
  viewer->KeyUp(39);
  viewer->Tick();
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
    viewer.Load(std::move(scene));
  }

  // Where the one point is drawn in the next frame.
  std::string NextDot() {
    surface.calls.clear();
    viewer.Tick();
    const auto dots = surface.Calls("point ");
    return dots.size() == 1 ? dots[0] : "<" + std::to_string(dots.size()) + " dots>";
  }

  RecordingSurface surface{400, 300};
  Viewer viewer{surface, surface};
  CameraState& camera() { return viewer.world().camera; }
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
    viewer.Drag(c.dx, c.dy);
    EXPECT_EQ(NextDot(), c.dot) << c.dx << ", " << c.dy;
  }
}

TEST_F(ViewerMouseTest, DragsAddUpUntilTheNextTickTurnsByThemOnce) {
  viewer.Drag(4, -9);
  viewer.Drag(6, -11);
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
  surface.SetSize(30, 30);
  viewer.KeyDown(key::kW);
  viewer.Drag(0, -1);
  viewer.Tick();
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
    surface.calls.clear();
    viewer.Wheel(c.notches);
    EXPECT_EQ(camera().Fov, c.fov) << c.start << " by " << c.notches;
    const auto labels = surface.Calls("label LabelFOV ");
    EXPECT_EQ(labels.empty() ? "<none>" : labels.back().substr(15), c.shown)
        << c.start << " by " << c.notches;
    EXPECT_LE(labels.size(), 1U);
  }
  // Each notch is stored as a 32-bit value: three notches are three single ones.
  camera().Fov = 90;
  viewer.Wheel(-3);
  const float three = camera().Fov;
  camera().Fov = 90;
  for (int i = 0; i < 3; ++i) viewer.Wheel(-1);
  EXPECT_EQ(camera().Fov, three);
  // The wheel changes nothing else, and the next frame uses the new value.
  EXPECT_EQ(camera().l, (Vector{0, 0, 1}));
  EXPECT_FALSE(camera().BasisValid);
}

TEST_F(ViewerMouseTest, ResetCameraStartsTheCameraAfreshAndDropsAPendingDrag) {
  viewer.KeyDown(key::kW);
  viewer.KeyDown(key::kRight);
  viewer.KeyDown(key::kComma);
  viewer.Tick();
  viewer.KeyUp(key::kW);
  viewer.KeyUp(key::kRight);
  viewer.KeyUp(key::kComma);
  viewer.Wheel(3);
  surface.calls.clear();
  viewer.Drag(50, 50);
  viewer.ResetCamera();
  EXPECT_EQ(surface.calls, (std::vector<std::string>{"label LabelFOV 90"}));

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
  viewer->DrawLastFrame(again);
  EXPECT_TRUE(again.calls.empty());  // no tick yet
  EXPECT_FALSE(viewer->LastFrameArea().has_value());

  viewer->KeyDown(key::kEnter);  // the viper flies on after the frame
  viewer->KeyDown(key::kRight);  // and the frame rebuilds a stale basis
  viewer->KeyDown(key::kW);
  surface.labels_checked = false;
  surface.calls.clear();
  viewer->Tick();
  const std::vector<std::string> frame(surface.calls.begin() + 5, surface.calls.end());
  ASSERT_EQ(frame.front(), "clear");

  const CameraState before = camera();
  const Vector viper = viewer->world().Objects[3].Pos;
  surface.labels_checked = true;
  surface.SetSize(300, 200);
  surface.calls.clear();
  viewer->DrawLastFrame(again);
  EXPECT_EQ(again.calls, frame);
  EXPECT_TRUE(surface.calls.empty());
  EXPECT_EQ(camera().l, before.l);
  EXPECT_EQ(camera().n, before.n);
  EXPECT_EQ(camera().BasisValid, before.BasisValid);
  EXPECT_EQ(viewer->world().Objects[3].Pos, viper);
  ASSERT_TRUE(viewer->LastFrameArea().has_value());
  EXPECT_EQ(viewer->LastFrameArea()->width, 556.0F);

  // A new scene has no last frame.
  viewer->Load();
  again.calls.clear();
  viewer->DrawLastFrame(again);
  EXPECT_TRUE(again.calls.empty());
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
