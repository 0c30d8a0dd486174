#include "render/frame.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <sstream>

#include "../support/recording_surface.hpp"

namespace wireview {
namespace {

using testing::RecordingSurface;

struct TestPoint {
  float x, y, z;
  Colour colour = 0;
  std::string label;
};

class RenderFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCameraDefaults(camera_);
    surface_.SetSize(400, 300);
  }

  // Puts an object of these points into `slot`, with the given edges, visible.
  void AddObject(int slot, const std::vector<TestPoint>& points,
                 const std::vector<std::pair<int, int>>& edges = {}) {
    AllocPoints(objects_, slot, static_cast<int>(points.size()) - 1);
    for (std::size_t p = 0; p < points.size(); ++p) {
      const TestPoint& tp = points[p];
      SetPoint(objects_, slot, static_cast<int>(p), tp.x, tp.y, tp.z, tp.colour, tp.label);
    }
    for (auto [from, to] : edges) LinkPoints(objects_, slot, from, to);
    objects_[static_cast<std::size_t>(slot)].Visible = true;
  }

  // The calls after the clear and the five overlay lines.
  std::vector<std::string> Render() {
    surface_.calls.clear();
    RenderFrame(objects_, camera_, surface_, surface_, surface_.labels_checked);
    EXPECT_GE(surface_.calls.size(), 6U);
    return {surface_.calls.begin() + 6, surface_.calls.end()};
  }

  std::unique_ptr<SceneTable> storage_ = std::make_unique<SceneTable>();
  SceneTable& objects_ = *storage_;
  CameraState camera_;
  RecordingSurface surface_;
};

TEST_F(RenderFrameTest, OverlayShowsTheBasisAsTheFrameBegins) {
  AddObject(0, {{0, 0, 5, 0, ""}});
  RenderFrame(objects_, camera_, surface_, surface_, surface_.labels_checked);
  const std::vector<std::string> first(surface_.calls.begin(), surface_.calls.begin() + 6);
  EXPECT_EQ(first, (std::vector<std::string>{"clear", "print l=k", "print n=0", "print n2=0", "print u=j",
                                             "print w=0"}));
  surface_.calls.clear();
  RenderFrame(objects_, camera_, surface_, surface_, surface_.labels_checked);
  const std::vector<std::string> second(surface_.calls.begin(), surface_.calls.begin() + 6);
  EXPECT_EQ(second, (std::vector<std::string>{"clear", "print l=k", "print n=j", "print n2=i", "print u=j",
                                              "print w=-i"}));
}

TEST_F(RenderFrameTest, WorkedMappingExample) {
  AddObject(0, {{-1, 0.5F, 3, 255, "p"}});
  EXPECT_EQ(Render(), (std::vector<std::string>{"width 3", "point 118 118 255", "print p"}));
}

TEST_F(RenderFrameTest, CentreRoundsTiesToEven) {
  AddObject(0, {{0, 0, 5, 7, ""}});
  const std::pair<float, const char*> widths[] = {
      {400, "point 200 150 7"}, {403, "point 202 150 7"}, {401, "point 200 150 7"}};
  for (auto [width, expected] : widths) {
    surface_.SetSize(width, 300);
    EXPECT_EQ(Render(), (std::vector<std::string>{"width 3", expected, "print "})) << width;
  }
}

TEST_F(RenderFrameTest, EdgesOfTheAreaCountAsOnIt) {
  AddObject(0, {{1, 0, 1, 1, ""}, {0, -1, 1, 2, ""}, {0, 0, -3, 3, "behind"}});
  surface_.labels_checked = false;
  // half the field of view to the right reaches x = W, downwards y = Ht;
  // straight behind maps to x = 2.5 W and gets no dot, but the width is set
  EXPECT_EQ(Render(), (std::vector<std::string>{"width 3", "point 400 150 1", "width 3", "point 200 300 2",
                                                "width 3"}));
}

TEST_F(RenderFrameTest, FailedConversionKeepsThePreviousPosition) {
  camera_.Fov = 1;
  // more than about 81.4 degrees to the side needs x beyond 32767
  AddObject(0, {{0, 0, 5, 1, ""}, {1, 0, 0.1F, 2, ""}});
  surface_.labels_checked = false;
  EXPECT_EQ(Render(), (std::vector<std::string>{"width 3", "point 200 150 1", "width 3", "point 200 150 2"}));
}

TEST_F(RenderFrameTest, WorkingValuesStartAtZeroEveryFrame) {
  camera_.Fov = 1;
  AddObject(0, {{1, 0, 0.1F, 2, ""}});
  surface_.labels_checked = false;
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_EQ(Render(), (std::vector<std::string>{"width 3", "point 0 150 2"})) << frame;
  }
}

TEST_F(RenderFrameTest, EdgeIsTenBlendedSegments) {
  // red point to blue point, both on the area
  AddObject(0, {{-1, 0, 4, RGB(255, 0, 0), ""}, {1, 0, 4, RGB(0, 0, 255), ""}}, {{0, 1}});
  surface_.labels_checked = false;
  const std::vector<std::string> calls = Render();
  std::vector<Colour> colours;
  for (const std::string& c : surface_.Calls("line "))
    colours.push_back(std::stoi(c.substr(c.rfind(' ') + 1)));
  const int pairs[10][2] = {{229, 26},  {204, 51}, {178, 77}, {153, 102}, {128, 128},
                            {102, 153}, {76, 179}, {51, 204}, {25, 230},  {0, 255}};
  ASSERT_EQ(colours.size(), 10U);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(colours[static_cast<std::size_t>(i)], RGB(pairs[i][0], 0, pairs[i][1])) << i;
  // the dot comes first, then the edge with a width 1 before every segment
  EXPECT_EQ(calls[0], "width 3");
  EXPECT_EQ(calls[2], "width 1");
  EXPECT_EQ(surface_.Calls("width 1").size(), 10U);
  // Segments join up: the first starts at point 0's dot, each next one where
  // the last ended, and the last ends where point 1's dot is drawn.
  const std::vector<std::string> points = surface_.Calls("point ");
  ASSERT_EQ(points.size(), 2U);
  const auto xy = [](const std::string& call, std::size_t field) {
    std::istringstream in(call.substr(call.find(' ') + 1));
    std::vector<std::string> parts{std::istream_iterator<std::string>(in), {}};
    return parts[field] + " " + parts[field + 1];
  };
  const std::vector<std::string> lines = surface_.Calls("line ");
  EXPECT_EQ(xy(lines.front(), 0), xy(points[0], 0));
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(xy(lines[i], 0), xy(lines[i - 1], 2));
  EXPECT_EQ(xy(lines.back(), 2), xy(points[1], 0));
}

TEST_F(RenderFrameTest, SelfEdgeIsTenZeroLengthLines) {
  AddObject(0, {{0, 0, 5, 9, ""}}, {{0, 0}});
  surface_.labels_checked = false;
  Render();
  const std::vector<std::string> lines = surface_.Calls("line ");
  ASSERT_EQ(lines.size(), 10U);
  for (const auto& l : lines) EXPECT_EQ(l, "line 200 150 200 150 9");
}

TEST_F(RenderFrameTest, OnAreaTestUsesTheEdgeStartPoint) {
  // From a point on the area to one off it, within 16 bits: all ten drawn.
  AddObject(0, {{0, 0, 5, 0, ""}, {5, 0, 1, 0, ""}}, {{0, 1}});
  surface_.labels_checked = false;
  Render();
  EXPECT_EQ(surface_.Calls("line ").size(), 10U);

  // From a point off the area across it to another point off it: only the
  // segments that end on the area are drawn.
  AllocPoints(objects_, 0, 1);
  SetPoint(objects_, 0, 0, -5, 0, 1, 0, "");
  SetPoint(objects_, 0, 1, 5, 0, 1, 0, "");
  LinkPoints(objects_, 0, 0, 1);
  objects_[0].Visible = true;
  Render();
  const std::vector<std::string> lines = surface_.Calls("line ");
  EXPECT_GT(lines.size(), 0U);
  EXPECT_LT(lines.size(), 10U);
  for (const auto& l : lines) {
    const int x2 = std::stoi(l.substr(l.find(' ', l.find(' ', 5) + 1) + 1));
    EXPECT_GE(x2, 0) << l;
    EXPECT_LE(x2, 400) << l;
  }
  EXPECT_TRUE(surface_.Calls("point").empty());
}

TEST_F(RenderFrameTest, LabelsOnlyForPointsOnTheAreaAndWhileChecked) {
  AddObject(0, {{0, 0, 5, 0, "A"}, {0, 0, -5, 0, "B"}});
  EXPECT_EQ(Render(), (std::vector<std::string>{"width 3", "point 200 150 0", "print A", "width 3"}));
  surface_.labels_checked = false;
  EXPECT_EQ(Render(), (std::vector<std::string>{"width 3", "point 200 150 0", "width 3"}));
}

TEST_F(RenderFrameTest, SlotsFromHundredDownToZeroAndHiddenObjectsSkipped) {
  AddObject(2, {{0, 0, 5, 2, ""}});
  AddObject(100, {{0, 0, 5, 100, ""}});
  AddObject(50, {{0, 0, 5, 50, ""}});
  objects_[50].Visible = false;
  surface_.labels_checked = false;
  EXPECT_EQ(Render(),
            (std::vector<std::string>{"width 3", "point 200 150 100", "width 3", "point 200 150 2"}));
}

TEST_F(RenderFrameTest, IsOffScreenBoundsAreInclusive) {
  EXPECT_FALSE(IsOffScreen(surface_, 0, 0));
  EXPECT_FALSE(IsOffScreen(surface_, 400, 300));
  EXPECT_TRUE(IsOffScreen(surface_, 401, 0));
  EXPECT_TRUE(IsOffScreen(surface_, -1, 0));
  EXPECT_TRUE(IsOffScreen(surface_, 0, 301));
  EXPECT_TRUE(IsOffScreen(surface_, 0, -1));
}

}  // namespace
}  // namespace wireview
