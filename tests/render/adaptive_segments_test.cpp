// Edges drawn as the segments their length on the screen needs: the count
// and the segment ends against a brute force of the rule, long edges exactly
// as ten fixed segments, what faces hide cut and dashed right with fewer
// segments, and the parallel frame drawing the sequential one.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "../support/meshes.hpp"
#include "../support/recording_surface.hpp"
#include "render/frame.hpp"
#include "render/frame_lines.hpp"
#include "render/frame_steps.hpp"
#include "render/parallel_frame.hpp"
#include "render/project.hpp"
#include "scene/scene.hpp"

namespace wireview {
namespace {

using testing::RecordingSurface;

// A canvas that keeps the lines and dots it is given, as numbers.
class LineCanvas final : public Canvas {
 public:
  struct Line {
    float x1, y1, x2, y2;
    Colour colour;
  };
  LineCanvas(float width, float height) : bounds_{0, 0, width, height} {}
  void Clear() override {}
  void SetDrawWidth(std::int16_t) override {}
  void PlotPoint(float, float, Colour) override { ++dots; }
  void DrawLine(float x1, float y1, float x2, float y2, Colour colour) override {
    lines.push_back(Line{x1, y1, x2, y2, colour});
  }
  void PrintLine(std::string_view) override {}
  AreaBounds Bounds() const override { return bounds_; }

  std::vector<Line> lines;
  int dots = 0;

 private:
  AreaBounds bounds_;
};

// The screen record of a point of `object` placed at (x, y, z).
frame_steps::ScreenRecord RecordAt(CameraState& camera, const SceneObject& object, float x, float y, float z,
                                   const AreaBounds& bounds) {
  ScenePoint p;
  p.x = x;
  p.y = y;
  p.z = z;
  SilentMessages quiet;
  ViewAngles vh;
  ProjectPoint(camera, object, p, quiet, vh);
  return frame_steps::ToScreen(bounds, camera.Fov, vh);
}

// The rule by brute force: the fewest segments, up to ten, none longer than
// 8 pixels of the straight line between the ends' records.
int CountByBruteForce(const frame_steps::ScreenRecord& a, const frame_steps::ScreenRecord& b) {
  if (a.fits != frame_steps::kFitsBoth || b.fits != frame_steps::kFitsBoth) return 10;
  const double length = std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
  for (int n = 1; n < 10; ++n) {
    if (length / n <= 8.0) return n;
  }
  return 10;
}

// The parameter of the k-th of n segment ends (k from 1): the fixed edge's
// tenths, 0.1 on in 32-bit float steps, or k / n rounded to a float.
float ParameterByBruteForce(int k, int n) {
  if (n == 10) {
    float t = 0.1F;
    for (int i = 1; i < k; ++i) t = std::min(1.0F, static_cast<float>(static_cast<double>(t) + 0.1));
    return t;
  }
  return static_cast<float>(static_cast<double>(k) / static_cast<double>(n));
}

float Lerp(float t, float from, float to) {
  return static_cast<float>((static_cast<double>(to) - from) * static_cast<double>(t) + from);
}

// Random edges, one to a frame, at scales from 1e-6 to 1e6 (the start
// camera sits at the origin, so the scene scales about it), seen from it on pictures of random sizes: the
// frame draws as many lines as the rule gives, each ending at the exact projection of the edge's point at t =
// k / n and starting where the one before ended.
TEST(AdaptiveSegments, CountAndEndsFollowTheRuleForRandomEdges) {
  std::mt19937 random(20261231);
  std::uniform_real_distribution<float> unit(-1.0F, 1.0F);
  const double scales[] = {1e-6, 1.0, 1e6};
  int compared = 0;
  std::vector<int> per_count(11, 0);
  for (int round = 0; round < 3000; ++round) {
    const double scale = scales[round % 3];
    SceneTable objects;
    AllocPoints(objects, 0, 1);
    // Depths from 1 to 9 units, spreads from tiny to a few units: edges
    // from under a pixel to across the picture, some leaving it.
    const float depth = 5.0F + 4.0F * unit(random);
    const float spread = std::pow(10.0F, 1.5F * unit(random) - 0.5F);
    float p[2][3];
    const float cx = 2.0F * unit(random);
    const float cy = 2.0F * unit(random);
    for (auto& q : p) {
      q[0] = static_cast<float>((cx + spread * unit(random)) * scale);
      q[1] = static_cast<float>((cy + spread * unit(random)) * scale);
      q[2] = static_cast<float>(spread * unit(random) * scale);
    }
    SetPoint(objects, 0, 0, p[0][0], p[0][1], p[0][2], RGB(200, 10, 30), "");
    SetPoint(objects, 0, 1, p[1][0], p[1][1], p[1][2], RGB(10, 250, 90), "");
    LinkPoints(objects, 0, 0, 1);
    objects[0].Visible = true;
    objects[0].Pos = Vector{0, 0, depth * scale};

    CameraState camera;
    SetCameraDefaults(camera);
    LineCanvas canvas(static_cast<float>(100 + random() % 900), static_cast<float>(100 + random() % 700));
    SilentMessages quiet;
    FrameLines lines;
    lines.segments = Segments::Adaptive;
    CameraState drawn = camera;
    RenderFrame(objects, drawn, canvas, quiet, false, lines);

    const SceneObject& o = objects[0];
    const frame_steps::ScreenRecord start = RecordAt(drawn, o, p[0][0], p[0][1], p[0][2], canvas.Bounds());
    const frame_steps::ScreenRecord end = RecordAt(drawn, o, p[1][0], p[1][1], p[1][2], canvas.Bounds());
    const int n = CountByBruteForce(start, end);
    // Lines are left out when both their ends are off the picture; judge
    // edges that start on it, whose every segment is drawn.
    const AreaBounds b = canvas.Bounds();
    if (start.fits != frame_steps::kFitsBoth || frame_steps::OffArea(b, start.x, start.y)) continue;
    ++compared;
    ++per_count[static_cast<std::size_t>(n)];
    ASSERT_EQ(canvas.lines.size(), static_cast<std::size_t>(n)) << "round " << round;
    float from_x = start.x;
    float from_y = start.y;
    for (int k = 1; k <= n; ++k) {
      const float t = ParameterByBruteForce(k, n);
      const frame_steps::ScreenRecord r = RecordAt(drawn, o, Lerp(t, p[0][0], p[1][0]),
                                                   Lerp(t, p[0][1], p[1][1]), Lerp(t, p[0][2], p[1][2]), b);
      ASSERT_EQ(r.fits, frame_steps::kFitsBoth) << "round " << round;
      const LineCanvas::Line& line = canvas.lines[static_cast<std::size_t>(k - 1)];
      EXPECT_EQ(line.x1, from_x) << "round " << round << " segment " << k;
      EXPECT_EQ(line.y1, from_y) << "round " << round << " segment " << k;
      EXPECT_EQ(line.x2, r.x) << "round " << round << " segment " << k << " of " << n;
      EXPECT_EQ(line.y2, r.y) << "round " << round << " segment " << k << " of " << n;
      const auto blend = [t](int a, int c) {
        return static_cast<int>(std::nearbyint(static_cast<double>(t) * (c - a) + a));
      };
      EXPECT_EQ(line.colour, RGB(blend(200, 10), blend(10, 250), blend(30, 90))) << "round " << round;
      from_x = r.x;
      from_y = r.y;
    }
  }
  // The random edges reach every count.
  EXPECT_GT(compared, 1500);
  for (int n = 1; n <= 10; ++n) EXPECT_GT(per_count[static_cast<std::size_t>(n)], 20) << n;
}

// The count's edge cases, as the rule states them.
TEST(AdaptiveSegments, CountTable) {
  using frame_steps::kFitsBoth;
  using frame_steps::kFitsX;
  using frame_steps::ScreenRecord;
  struct Case {
    ScreenRecord a, b;
    Segments mode;
    int n;
  };
  const Case cases[] = {
      {{5, 5, kFitsBoth}, {5, 5, kFitsBoth}, Segments::Adaptive, 1},      // a point: one segment
      {{0, 0, kFitsBoth}, {8, 0, kFitsBoth}, Segments::Adaptive, 1},      // 8 pixels: one
      {{0, 0, kFitsBoth}, {9, 0, kFitsBoth}, Segments::Adaptive, 2},      // a pixel more: two
      {{0, 0, kFitsBoth}, {3, 4, kFitsBoth}, Segments::Adaptive, 1},      // 5 pixels across
      {{0, 0, kFitsBoth}, {-48, 64, kFitsBoth}, Segments::Adaptive, 10},  // 80 pixels
      {{0, 0, kFitsBoth}, {72, 0, kFitsBoth}, Segments::Adaptive, 9},     // 9 × 8 exactly
      {{0, 0, kFitsBoth}, {73, 0, kFitsBoth}, Segments::Adaptive, 10},
      {{0, 0, kFitsBoth}, {30000, -30000, kFitsBoth}, Segments::Adaptive, 10},
      {{0, 0, kFitsX}, {1, 1, kFitsBoth}, Segments::Adaptive, 10},  // an end that did not convert
      {{0, 0, kFitsBoth}, {1, 1, 0}, Segments::Adaptive, 10},
      {{0, 0, kFitsBoth}, {1, 1, kFitsBoth}, Segments::Fixed, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frame_steps::SegmentCount(c.mode, c.a, c.b), c.n) << c.b.x << "," << c.b.y;
  }
  for (int n = 1; n < 10; ++n) {
    EXPECT_EQ(frame_steps::SegmentT(static_cast<std::size_t>(n - 1), n), 1.0F) << n;
    for (int k = 1; k <= n; ++k) {
      EXPECT_EQ(frame_steps::SegmentT(static_cast<std::size_t>(k - 1), n), ParameterByBruteForce(k, n));
    }
  }
  for (int k = 1; k <= 10; ++k) {
    EXPECT_EQ(frame_steps::SegmentT(static_cast<std::size_t>(k - 1), 10), ParameterByBruteForce(k, 10));
  }
}

class AdaptiveFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCameraDefaults(camera_); }

  std::vector<std::string> Sequential(FrameLines lines, bool labels = false) {
    RecordingSurface surface(width_, height_);
    CameraState c = camera_;
    RenderFrame(objects_, c, surface, surface, labels, lines);
    return surface.calls;
  }
  std::vector<std::string> Styled(const DrawingStyle& style, Segments segments, int threads = 1,
                                  std::size_t block_units = 4096, std::size_t chunk_units = 1 << 17) {
    RecordingSurface surface(width_, height_);
    CameraState c = camera_;
    SceneLines scene_lines;
    FrameLines lines = scene_lines.Prepare(objects_, c, style);
    lines.segments = segments;
    if (threads == 1) {
      RenderFrame(objects_, c, surface, surface, false, lines);
    } else {
      FrameOptions options;
      options.min_points = 1;
      options.blocking.block_units = block_units;
      options.blocking.chunk_units = chunk_units;
      ParallelFrame frame(threads, options);
      frame.Render(objects_, c, surface, surface, false, lines);
    }
    return surface.calls;
  }
  static std::size_t Count(const std::vector<std::string>& calls, const std::string& prefix) {
    std::size_t n = 0;
    for (const std::string& call : calls) n += call.rfind(prefix, 0) == 0 ? 1U : 0U;
    return n;
  }
  static std::vector<double> Numbers(const std::string& call) {
    std::vector<double> v;
    for (std::size_t at = call.find(' '); at != std::string::npos; at = call.find(' ', at + 1)) {
      v.push_back(std::stod(call.substr(at + 1)));
    }
    return v;
  }

  SceneTable objects_;
  CameraState camera_;
  float width_ = 556;
  float height_ = 452;
};

// Long edges keep ten segments and are the fixed edges call for call: across
// the whole picture, corner to corner, along its border where the projection
// bends lines most, and just over 72 pixels; at every scale.
TEST_F(AdaptiveFrameTest, LongEdgesAreDrawnExactlyAsFixed) {
  struct Edge {
    float x0, y0, x1, y1;
  };
  // At depth 3 the start camera's picture spans about ±3 units across.
  const Edge edges[] = {
      {-4, 0.1F, 4, -0.1F}, {-2.5F, -2, 2.5F, 2}, {-2.9F, 2.2F, 2.9F, 2.25F}, {0, 0, 0.62F, 0.12F}};
  for (const double scale : {1e-6, 1.0, 1e6}) {
    for (const Edge& e : edges) {
      objects_ = SceneTable{};
      AllocPoints(objects_, 3, 1);
      SetPoint(objects_, 3, 0, static_cast<float>(e.x0 * scale), static_cast<float>(e.y0 * scale), 0,
               RGB(255, 0, 0), "");
      SetPoint(objects_, 3, 1, static_cast<float>(e.x1 * scale), static_cast<float>(e.y1 * scale), 0,
               RGB(0, 0, 255), "");
      LinkPoints(objects_, 3, 0, 1);
      objects_[3].Visible = true;
      objects_[3].Pos = Vector{0, 0, 3 * scale};
      camera_ = CameraState{};
      SetCameraDefaults(camera_);
      FrameLines fixed;
      FrameLines adaptive;
      adaptive.segments = Segments::Adaptive;
      const std::vector<std::string> expected = Sequential(fixed);
      // Each segment sets the width, drawn or not (the first edge starts off
      // the picture).
      EXPECT_EQ(Count(expected, "width 1"), 10U) << e.x0 << " " << scale;
      EXPECT_EQ(Sequential(adaptive), expected) << e.x0 << " " << scale;
    }
  }
}

// A short edge behind a square's side: with fewer segments it still goes
// hidden where the rule says, to a hundredth of a pixel of its segment's
// line, and each dash of its hidden part runs on from the edge's length on
// the screen before it.
TEST_F(AdaptiveFrameTest, HiddenPartsAndDashesWithFewerSegments) {
  // From x = 1.8 to 1.2 at depth 6: the square's right side (x = 1 at depth
  // 4) covers it from x = 1.5 on.
  AllocPoints(objects_, 2, 1);
  SetPoint(objects_, 2, 0, 1.8F, 0.25F, 0, RGB(20, 60, 170), "");
  SetPoint(objects_, 2, 1, 1.2F, 0.25F, 0, RGB(20, 60, 170), "");
  LinkPoints(objects_, 2, 0, 1);
  objects_[2].Visible = true;
  objects_[2].Pos = Vector{0, 0, 6};
  testing::AddBox(objects_, 0, Vector{0, 0, 4}, Vector{1, 1, 1e-5});
  const std::vector<std::string> shown = Styled({EdgeMode::All, HiddenMode::Show}, Segments::Adaptive);
  // The edge's own calls come first (slot 2 before slot 0).
  std::vector<std::vector<double>> segments;
  for (const std::string& call : shown) {
    if (call.rfind("line ", 0) == 0) segments.push_back(Numbers(call));
    if (call.rfind("point ", 0) == 0 && !segments.empty()) break;
  }
  ASSERT_GE(segments.size(), 2U);
  ASSERT_LT(segments.size(), 10U);
  const int n = static_cast<int>(segments.size());
  const double t = (1.8 - 1.5) / (1.8 - static_cast<double>(1.2F));
  const int k = static_cast<int>(t * n);
  const double a = k == 0 ? 1.8F : Lerp(ParameterByBruteForce(k, n), 1.8F, 1.2F);
  const double b = Lerp(ParameterByBruteForce(k + 1, n), 1.8F, 1.2F);
  const double s = (a - 1.5) / (a - b);
  const std::vector<double>& seg = segments[static_cast<std::size_t>(k)];
  const double expect_x = seg[0] + s * (seg[2] - seg[0]);
  const double expect_y = seg[1] + s * (seg[3] - seg[1]);
  for (const HiddenMode mode : {HiddenMode::Remove, HiddenMode::Dash}) {
    const std::vector<std::string> calls = Styled({EdgeMode::All, mode}, Segments::Adaptive);
    bool found = false;
    double drawn = 0.0;  // the edge's length before the call
    std::size_t dashes = 0;
    for (const std::string& call : calls) {
      const bool line = call.rfind("line ", 0) == 0;
      const bool dash = call.rfind("dash ", 0) == 0;
      if (!line && !dash) {
        if (call.rfind("point ", 0) == 0 && drawn > 0) break;
        continue;
      }
      const std::vector<double> v = Numbers(call);
      if (line && v[0] == seg[0] && v[1] == seg[1] && (v[2] != seg[2] || v[3] != seg[3])) {
        EXPECT_NEAR(v[2], expect_x, 0.01);
        EXPECT_NEAR(v[3], expect_y, 0.01);
        found = true;
      }
      if (dash) {
        EXPECT_NEAR(v[5], drawn, 0.01) << call;
        ++dashes;
      }
      drawn += std::hypot(v[2] - v[0], v[3] - v[1]);
    }
    EXPECT_TRUE(found) << static_cast<int>(mode);
    EXPECT_EQ(dashes > 0, mode == HiddenMode::Dash);
  }
}

// Random scenes of faced tori and stray edges, in every hidden mode: the
// parallel frame draws the sequential one call for call with any count of
// threads and any size of block and chunk, and the adaptive frame draws
// fewer lines.
TEST_F(AdaptiveFrameTest, TheParallelFrameDrawsTheSequentialOne) {
  std::mt19937 random(20261230);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int round = 0; round < 6; ++round) {
    objects_ = SceneTable{};
    testing::TorusShape torus;
    torus.rings = 12 + static_cast<int>(random() % 30);
    torus.sides = 6 + static_cast<int>(random() % 12);
    torus.centre = Vector{unit(random), unit(random), 3.5 + 2 * unit(random)};
    torus.tilt_degrees = 90 * unit(random);
    torus.faces = true;
    torus.labels = round % 2 == 0;
    testing::AddTorus(objects_, 1, torus);
    torus.centre = Vector{unit(random), unit(random), 5 + 2 * unit(random)};
    torus.major_radius = 1.5;
    testing::AddTorus(objects_, 4, torus);
    AllocPoints(objects_, 7, 39);
    for (int p = 0; p < 40; ++p) {
      SetPoint(objects_, 7, p, static_cast<float>(3 * unit(random)), static_cast<float>(3 * unit(random)),
               static_cast<float>(2 + 6 * unit(random)), RGB(p * 6, 200, 255 - p * 6), "");
      LinkPoints(objects_, 7, p, static_cast<int>(random() % 40));
    }
    objects_[7].Visible = true;
    width_ = static_cast<float>(200 + random() % 700);
    height_ = static_cast<float>(150 + random() % 500);
    for (const HiddenMode hidden : {HiddenMode::Show, HiddenMode::Remove, HiddenMode::Dash}) {
      const DrawingStyle style{EdgeMode::All, hidden};
      const std::vector<std::string> expected = Styled(style, Segments::Adaptive);
      EXPECT_LT(Count(expected, "line "), Count(Styled(style, Segments::Fixed), "line ") / 2);
      for (const int threads : {2, 3, 8}) {
        // Chunks of one block, of a few hundred dots and edges (weighed by
        // their segments), and the whole frame.
        for (const auto& [block, chunk] : {std::pair<std::size_t, std::size_t>{1, 1},
                                           {7, 300},
                                           {7, 1 << 17},
                                           {4096, 1},
                                           {4096, 1 << 17}}) {
          EXPECT_EQ(Styled(style, Segments::Adaptive, threads, block, chunk), expected)
              << "round " << round << " hidden " << static_cast<int>(hidden) << " threads " << threads
              << " block " << block << " chunk " << chunk;
        }
      }
    }
  }
}

}  // namespace
}  // namespace wireview
