#include "app/viewer.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

#include "../support/recording_surface.hpp"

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
  std::unique_ptr<Viewer> viewer = std::make_unique<Viewer>(surface);
  CameraState& camera() { return viewer->world().Camera; }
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
