// The frame's one set of steps, as RenderFrame runs them in order, against a
// plain transcription of the frame's rules, statement by statement, with its
// working values in one record: call for call over random meshes, cameras
// typed far out, a field of view of 1, the range-error box, points whose
// segment ends do not convert and colours out of range. Both schedules of the
// frame run the same steps, so the parallel frame's own tests cannot see a
// change to a step; this one can.
#include "render/frame_steps.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../support/recording_surface.hpp"
#include "camera/motion.hpp"
#include "math/error.hpp"
#include "render/frame.hpp"

namespace wireview {
namespace {

using testing::RecordingSurface;

// The frame's rules as they read: every working value in one record, each
// statement on its own, the bounds read at every use.
class TranscribedFrame {
 public:
  void Render(SceneTable& objects, CameraState& camera, Canvas& canvas, MessageSink& messages, bool labels) {
    canvas.Clear();
    frame_steps::PrintOverlay(canvas, camera);
    for (int i = kSlotCount - 1; i >= 0; --i) {
      const SceneObject& object = objects[static_cast<std::size_t>(i)];
      if (!object.Visible) continue;
      for (std::size_t j = 0; j < object.Points.size(); ++j) {
        const ScenePoint& pj = object.Points[j];
        ProjectPoint(camera, object, pj, messages, vh_);
        hx_ = vh_.H / static_cast<double>(camera.Fov);
        vy_ = vh_.V / static_cast<double>(camera.Fov);
        MapToScreen(canvas, hx_, vy_, sx_, sy_);
        canvas.SetDrawWidth(3);
        if (!IsOffScreen(canvas, sx_, sy_)) {
          canvas.PlotPoint(sx_, sy_, pj.Color);
          if (labels) canvas.PrintLine(pj.Label);
        }
        pj.Links.ForEachSet([&](std::int16_t k) {
          DrawEdge(object, pj, object.Points[static_cast<std::size_t>(k)], camera, canvas, messages);
        });
      }
    }
  }

 private:
  static void MapToScreen(const Canvas& canvas, double x, double y, std::int16_t& to_x, std::int16_t& to_y) {
    const AreaBounds b = canvas.Bounds();
    TryToInt16(static_cast<double>(b.width) * x + static_cast<double>(b.width) / 2.0, to_x);
    TryToInt16((-y) * static_cast<double>(b.height) + static_cast<double>(b.height) / 2.0, to_y);
  }

  void DrawEdge(const SceneObject& object, const ScenePoint& pj, const ScenePoint& pk, CameraState& camera,
                Canvas& canvas, MessageSink& messages) {
    t_ = 0.1F;
    last_ = false;
    px_ = sx_;
    py_ = sy_;
    const float fov = camera.Fov;
    do {
      if (t_ == 1.0F) last_ = true;
      const double tt = t_;
      TryToFloat((static_cast<double>(pk.x) - pj.x) * tt + pj.x, e_.x);
      TryToFloat((static_cast<double>(pk.y) - pj.y) * tt + pj.y, e_.y);
      TryToFloat((static_cast<double>(pk.z) - pj.z) * tt + pj.z, e_.z);
      TryToInt16(tt * (static_cast<double>(RedOf(pk.Color)) - RedOf(pj.Color)) + RedOf(pj.Color), red_);
      TryToInt16(tt * (static_cast<double>(GreenOf(pk.Color)) - GreenOf(pj.Color)) + GreenOf(pj.Color),
                 green_);
      TryToInt16(tt * (static_cast<double>(BlueOf(pk.Color)) - BlueOf(pj.Color)) + BlueOf(pj.Color), blue_);
      e_.Color = RGB(red_, green_, blue_);
      ProjectPoint(camera, object, e_, messages, vh_);
      hx2_ = vh_.H / static_cast<double>(fov);
      vy2_ = vh_.V / static_cast<double>(fov);
      MapToScreen(canvas, hx2_, vy2_, sx2_, sy2_);
      canvas.SetDrawWidth(1);
      if (!(IsOffScreen(canvas, sx_, sy_) && IsOffScreen(canvas, sx2_, sy2_))) {
        canvas.DrawLine(static_cast<float>(px_), static_cast<float>(py_), sx2_, sy2_, e_.Color);
      }
      px_ = sx2_;
      py_ = sy2_;
      t_ = static_cast<float>(static_cast<double>(t_) + 0.1);
      if (t_ > 1.0F) t_ = 1.0F;
    } while (!last_);
  }

  ViewAngles vh_;
  double hx_ = 0, vy_ = 0, hx2_ = 0, vy2_ = 0, px_ = 0, py_ = 0;
  std::int16_t sx_ = 0, sy_ = 0, sx2_ = 0, sy2_ = 0, red_ = 0, green_ = 0, blue_ = 0;
  float t_ = 0;
  bool last_ = false;
  ScenePoint e_;
};

struct Outcome {
  std::vector<std::string> calls;
  CameraState camera;
  bool raised = false;
};

template <typename Frame>
Outcome Draw(Frame&& frame, SceneTable& objects, CameraState camera, float width, float height, bool labels) {
  RecordingSurface surface(width, height);
  Outcome out{{}, camera, false};
  try {
    frame(objects, out.camera, surface, surface, labels);
  } catch (const RuntimeError&) {
    out.raised = true;
  }
  out.calls = std::move(surface.calls);
  return out;
}

std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) return "call " + std::to_string(i) + ": '" + a[i] + "' against '" + b[i] + "'";
  }
  return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void ExpectSameFrame(SceneTable& objects, const CameraState& camera, float width, float height, bool labels,
                     const std::string& what) {
  TranscribedFrame transcribed;
  const Outcome expected =
      Draw([&](auto&&... a) { transcribed.Render(a...); }, objects, camera, width, height, labels);
  const Outcome got = Draw([](auto&&... a) { RenderFrame(a...); }, objects, camera, width, height, labels);
  EXPECT_TRUE(got.calls == expected.calls) << what << ": " << FirstDifference(got.calls, expected.calls);
  EXPECT_EQ(got.raised, expected.raised) << what;
  EXPECT_EQ(got.camera.BasisValid, expected.camera.BasisValid) << what;
  EXPECT_TRUE(SameBits(got.camera.n.x, expected.camera.n.x) &&
              SameBits(got.camera.n2.z, expected.camera.n2.z))
      << what;
}

float PlainOffset(std::mt19937& rng) { return std::uniform_real_distribution<float>(-1, 1)(rng); }

// The kinds of point a random mesh mixes in.
float Coordinate(std::mt19937& rng) {
  const float inf = std::numeric_limits<float>::infinity();
  const float specials[] = {
      0.0F,  -0.0F, 1e-30F, 3e38F, -3e38F, 0x1p100F, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
      1e-45F};
  if (rng() % 12 == 0) return specials[rng() % std::size(specials)];
  return std::uniform_real_distribution<float>(-4, 4)(rng);
}

TEST(FrameStepsTest, RenderFrameMakesTheCallsOfTheFramesRulesAsTheyRead) {
  std::mt19937 rng(20261223);
  for (int round = 0; round < 300; ++round) {
    auto storage = std::make_unique<SceneTable>();
    SceneTable& objects = *storage;
    const int object_count = 1 + static_cast<int>(rng() % 3);
    // Mostly plain points; now and then one far out, not a number, or a
    // colour out of range (whose edges raise the range error).
    const bool odd_points = rng() % 3 == 0;
    for (int o = 0; o < object_count; ++o) {
      const int slot = static_cast<int>(rng() % 101);
      const int count = 1 + static_cast<int>(rng() % 30);
      AllocPoints(objects, slot, count - 1);
      for (int p = 0; p < count; ++p) {
        std::uniform_real_distribution<float> plain(-4, 4);
        const float x = odd_points ? Coordinate(rng) : plain(rng);
        const float y = odd_points ? Coordinate(rng) : plain(rng);
        Colour colour = static_cast<Colour>(rng() & 0xFFFFFF);
        if (odd_points && rng() % 40 == 0) colour = kMaxColour + 1 + static_cast<Colour>(rng() % 1000);
        SetPoint(objects, slot, p, x, y, plain(rng), colour, rng() % 4 == 0 ? "L" + std::to_string(p) : "");
        for (int e = static_cast<int>(rng() % 4); e > 0; --e)
          LinkPoints(objects, slot, p, static_cast<int>(rng() % static_cast<unsigned>(count)));
      }
      objects[static_cast<std::size_t>(slot)].Pos = {PlainOffset(rng), PlainOffset(rng), PlainOffset(rng)};
      objects[static_cast<std::size_t>(slot)].Visible = rng() % 5 != 0;
    }
    CameraState camera;
    SetCameraDefaults(camera);
    const float fovs[] = {90, 1, 0.5F, 179, 30, 2};
    camera.Fov = fovs[rng() % std::size(fovs)];
    switch (rng() % 6) {
      case 0: camera.CamPos = {1e300, 0, -1e300}; break;  // typed far out
      case 1: camera.CamPos = {0, 1.5e38, 0}; break;
      case 2:
        // A look vector that is not a unit vector: the box.
        checkNok(camera);
        camera.l = {0, 0.3, 2};
        break;
      default: camera.CamPos = {PlainOffset(rng), PlainOffset(rng), PlainOffset(rng)};
    }
    KeyFlags keys;
    keys.HeldLeft = rng() % 3 == 0;
    keys.HeldComma = rng() % 3 == 0;
    for (int step = static_cast<int>(rng() % 8); step > 0; --step) ApplyMotion(camera, keys);
    if (rng() % 3 == 0) camera.BasisValid = false;
    const float width = static_cast<float>(rng() % 3 == 0 ? 40000 : 1 + rng() % 900);
    const float height = static_cast<float>(1 + rng() % 700);
    ExpectSameFrame(objects, camera, width, height, rng() % 2 == 0, "round " + std::to_string(round));
  }
}

TEST(FrameStepsTest, ASegmentEndThatDoesNotConvertKeepsTheLastOneOfAnEarlierEdge) {
  // The second edge runs to a point at infinite x: its segment ends' x does
  // not convert and keeps the last one of the edge before (point 1's), while
  // y and z convert to point 1's too, so all ten end on point 1's dot.
  auto storage = std::make_unique<SceneTable>();
  SceneTable& objects = *storage;
  const float inf = std::numeric_limits<float>::infinity();
  AllocPoints(objects, 0, 2);
  SetPoint(objects, 0, 0, 0, 0, 5, RGB(255, 0, 0), "");
  SetPoint(objects, 0, 1, 1, 0, 4, RGB(0, 255, 0), "");
  SetPoint(objects, 0, 2, inf, 0, 4, RGB(0, 0, 255), "");
  LinkPoints(objects, 0, 0, 1);
  LinkPoints(objects, 0, 1, 2);
  objects[0].Visible = true;
  CameraState camera;
  SetCameraDefaults(camera);
  ExpectSameFrame(objects, camera, 400, 300, false, "infinite end");
  const Outcome got = Draw([](auto&&... a) { RenderFrame(a...); }, objects, camera, 400, 300, false);
  std::vector<std::string> points;
  std::vector<std::string> lines;
  for (const std::string& c : got.calls) {
    if (c.rfind("point ", 0) == 0) points.push_back(c.substr(6, c.rfind(' ') - 6));
    if (c.rfind("line ", 0) == 0) lines.push_back(c.substr(5, c.rfind(' ') - 5));
  }
  ASSERT_EQ(points.size(), 3U);  // the infinite point is drawn at the centre
  ASSERT_EQ(lines.size(), 20U);
  for (std::size_t i = 10; i < 20; ++i) EXPECT_EQ(lines[i], points[1] + " " + points[1]) << i;
}

// The drawing order's walks on their own: the objects from slot 100 down
// with the hidden ones left out, a point's steps from any place in them, an
// edge's segments at their parameters, and each walk stopping where its
// visitor says so.
TEST(FrameStepsTest, TheDrawingOrderWalksInOrderAndStopsWhereTold) {
  using frame_steps::ForEachSegment;
  using frame_steps::ForEachStep;
  using frame_steps::ForEachVisibleObject;
  using frame_steps::kEdgeT;
  using frame_steps::kMaxSegments;
  using frame_steps::StepCount;
  SceneTable objects;
  for (const int slot : {0, 3, 57, 100}) {
    AllocPoints(objects, slot, 0);
    objects[static_cast<std::size_t>(slot)].Visible = slot != 57;
  }
  std::vector<int> slots;
  EXPECT_TRUE(ForEachVisibleObject(objects, [&](const SceneObject&, int slot) { slots.push_back(slot); }));
  EXPECT_EQ(slots, (std::vector<int>{100, 3, 0}));
  slots.clear();
  EXPECT_FALSE(ForEachVisibleObject(objects, [&](const SceneObject&, int slot) {
    slots.push_back(slot);
    return slot != 3;
  }));
  EXPECT_EQ(slots, (std::vector<int>{100, 3}));

  // Point 0 with edges to 3, 1, 2 (in the order of its targets: 1, 2, 3).
  AllocPoints(objects, 0, 3);
  for (const int k : {3, 1, 2}) LinkPoints(objects, 0, 0, k);
  const ScenePoint& p = objects[0].Points[0];
  ASSERT_EQ(StepCount(p), 4U);
  struct Case {
    std::size_t from, to;
    std::size_t stop_at;  // the target whose edge stops the walk; 0: none
    bool goes_through;
    const char* steps;
  };
  const Case cases[] = {
      {0, 4, 0, true, "d123"}, {0, 1, 0, true, "d"},   {1, 4, 0, true, "123"},  {2, 4, 0, true, "23"},
      {3, 3, 0, true, ""},     {0, 3, 0, true, "d12"}, {0, 4, 2, false, "d12"}, {4, 4, 0, true, ""},
  };
  const FrameLines every_edge;
  for (const Case& c : cases) {
    std::string steps;
    const bool through = ForEachStep(
        every_edge, 0, 0, p, c.from, c.to, [&] { steps += 'd'; },
        [&](std::size_t k) {
          steps += static_cast<char>('0' + k);
          return k != c.stop_at;
        });
    EXPECT_EQ(steps, c.steps) << c.from << " to " << c.to;
    EXPECT_EQ(through, c.goes_through) << c.from << " to " << c.to;
  }
  std::string steps;
  EXPECT_FALSE(ForEachStep(
      every_edge, 0, 0, p, 0, 4, [&] { return false; }, [&](std::size_t) { steps += 'e'; }));
  EXPECT_EQ(steps, "");

  for (int n = 1; n <= kMaxSegments; ++n) {
    std::vector<float> ts;
    EXPECT_TRUE(ForEachSegment(n, [&](int pass, float t) {
      EXPECT_EQ(pass, static_cast<int>(ts.size()));
      ts.push_back(t);
    }));
    ASSERT_EQ(ts.size(), static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < ts.size(); ++k) {
      const float expected =
          n == kMaxSegments ? kEdgeT[k] : static_cast<float>(k + 1) / static_cast<float>(n);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(ts[k]), std::bit_cast<std::uint32_t>(expected))
          << n << ", " << k;
    }
    EXPECT_EQ(ts.back(), 1.0F) << n;
    int passes = 0;
    EXPECT_FALSE(ForEachSegment(n, [&](int pass, float) {
      ++passes;
      return pass + 1 < (n + 1) / 2;
    }));
    EXPECT_EQ(passes, (n + 1) / 2) << n;
  }
}

}  // namespace
}  // namespace wireview
