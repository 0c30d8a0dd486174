#include "render/parallel_frame.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../support/meshes.hpp"
#include "../support/recording_surface.hpp"
#include "camera/motion.hpp"
#include "math/error.hpp"
#include "render/frame.hpp"
#include "render/frame_lines.hpp"
#include "render/frame_steps.hpp"
#include "render/project.hpp"
#include "support/thread_limits.hpp"

namespace wireview {
namespace {

using testing::RecordingSurface;

// Compares bit patterns instead of using ==, so 0.0 and -0.0 count as different, while a NaN
// equals a NaN with the same bits.
bool SameBits(const Vector& a, const Vector& b) {
  return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
         std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
         std::bit_cast<std::uint64_t>(a.z) == std::bit_cast<std::uint64_t>(b.z);
}

// What a frame may change in the camera: the basis and its flag.
void ExpectSameBasis(const CameraState& a, const CameraState& b) {
  EXPECT_EQ(a.BasisValid, b.BasisValid);
  EXPECT_TRUE(SameBits(a.u, b.u));
  EXPECT_TRUE(SameBits(a.w, b.w));
  EXPECT_TRUE(SameBits(a.n, b.n));
  EXPECT_TRUE(SameBits(a.n2, b.n2));
  EXPECT_TRUE(SameBits(a.l, b.l));
}

// The index of the first call in which two recordings differ, for a message
// that points at it.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // When one recording is only the beginning of the other, this loop finds no difference and the
  // two lengths are reported instead.
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) return "call " + std::to_string(i) + ": '" + a[i] + "' against '" + b[i] + "'";
  }
  return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

struct Outcome {
  std::vector<std::string> calls;
  CameraState camera;
  FrameWay way = FrameWay::Sequential;
  bool raised = false;  // the frame ended with the viewer's run-time error
};

class ParallelFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCameraDefaults(camera_);
    UseOptions();
  }

  Outcome Sequential() {
    RecordingSurface surface(width_, height_);
    surface.labels_checked = labels_;
    Outcome out{{}, camera_};
    try {
      RenderFrame(objects_, out.camera, surface, surface, surface.labels_checked, lines_);
    } catch (const RuntimeError&) {
      out.raised = true;
    }
    out.calls = std::move(surface.calls);
    return out;
  }

  Outcome Parallel(ParallelFrame& frame) {
    RecordingSurface surface(width_, height_);
    surface.labels_checked = labels_;
    Outcome out{{}, camera_};
    try {
      out.way = frame.Render(objects_, out.camera, surface, surface, surface.labels_checked, lines_);
    } catch (const RuntimeError&) {
      out.raised = true;
    }
    out.calls = std::move(surface.calls);
    return out;
  }

  // Renders the current scene and camera both ways with each thread count and
  // expects the same calls and camera; returns how the parallel frames went.
  std::vector<FrameWay> ExpectSameBothWays(const std::string& what) {
    const Outcome reference = Sequential();
    std::vector<FrameWay> ways;
    for (ParallelFrame* frame : frames_) {
      const Outcome got = Parallel(*frame);
      EXPECT_TRUE(got.calls == reference.calls)
          << what << ", " << frame->threads() << " threads: " << FirstDifference(got.calls, reference.calls);
      EXPECT_EQ(got.raised, reference.raised) << what;
      ExpectSameBasis(got.camera, reference.camera);
      ways.push_back(got.way);
    }
    return ways;
  }

  void AddPoints(int slot, const std::vector<std::array<float, 3>>& points,
                 const std::vector<std::pair<int, int>>& edges, Colour colour = RGB(255, 0, 0)) {
    AllocPoints(objects_, slot, static_cast<int>(points.size()) - 1);
    for (std::size_t p = 0; p < points.size(); ++p) {
      SetPoint(objects_, slot, static_cast<int>(p), points[p][0], points[p][1], points[p][2],
               colour + static_cast<Colour>(p) * 4099, "p" + std::to_string(p));
    }
    for (auto [from, to] : edges) LinkPoints(objects_, slot, from, to);
    objects_[static_cast<std::size_t>(slot)].Visible = true;
  }

  // The scene alone: a chain of eight points in slot 0, each with an edge to
  // the next and one back, point `bad` at an infinite x.
  void ChainWithBadPoint(int bad) {
    *storage_ = SceneTable{};
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<std::array<float, 3>> points;
    std::vector<std::pair<int, int>> edges;
    for (int p = 0; p < 8; ++p) {
      points.push_back({p == bad ? inf : 0.3F * static_cast<float>(p) - 1, 0.1F * static_cast<float>(p), 4});
      if (p + 1 < 8) edges.emplace_back(p, p + 1);
      if (p > 0) edges.emplace_back(p, p - 1);
    }
    AddPoints(0, points, edges);
  }

  std::unique_ptr<SceneTable> storage_ = std::make_unique<SceneTable>();
  SceneTable& objects_ = *storage_;
  CameraState camera_;
  float width_ = 400;
  float height_ = 300;
  bool labels_ = true;
  FrameLines lines_;  // ten segments to every edge, unless a test says otherwise
  // The options the frames are made with: the viewer's, unless a test says
  // otherwise.
  FrameOptions options_;
  // The frames under test, with 2, 3 and 64 threads (more than this machine
  // may have, and more than the blocks of a small scene), made with
  // `options`. Frames are kept for each set of options, so that a frame's
  // buffers carry over from frame to frame as they do in the viewer.
  std::map<std::array<std::size_t, 4>, std::array<std::unique_ptr<ParallelFrame>, 3>> made_;
  std::vector<ParallelFrame*> frames_;

  void UseOptions() {
    const std::array<std::size_t, 4> key{options_.min_points, options_.blocking.strip_points,
                                         options_.blocking.block_units, options_.blocking.chunk_units};
    std::array<std::unique_ptr<ParallelFrame>, 3>& kept = made_[key];
    const int threads[] = {2, 3, 64};
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (!kept[i]) kept[i] = std::make_unique<ParallelFrame>(threads[i], options_);
    }
    frames_ = {kept[0].get(), kept[1].get(), kept[2].get()};
  }
  void UseBlocking(const FrameBlocking& blocking) {
    options_.blocking = blocking;
    UseOptions();
  }
  void RunEverything() {
    options_.min_points = 0;
    UseOptions();
  }
};

TEST_F(ParallelFrameTest, SmallScenesOfTheFrameRulesComeOutTheSame) {
  RunEverything();
  struct Case {
    const char* what;
    std::vector<std::array<float, 3>> points;
    std::vector<std::pair<int, int>> edges;
    float fov;
  };
  const Case cases[] = {
      {"worked example", {{-1, 0.5F, 3}}, {}, 90},
      {"edges of the area and behind", {{1, 0, 1}, {0, -1, 1}, {0, 0, -3}}, {{0, 2}, {2, 1}}, 90},
      {"failed conversions keep the previous position",
       {{0, 0, 5}, {1, 0, 0.1F}, {-1, 0.2F, 0.1F}},
       {{1, 2}, {2, 0}, {1, 1}},
       1},
      {"first conversion of the frame fails", {{1, 0, 0.1F}, {0, 0, 5}}, {{0, 1}}, 1},
      {"edge leaving and crossing the area", {{0, 0, 5}, {5, 0, 1}, {-5, 0, 1}}, {{0, 1}, {2, 1}}, 90},
      {"self edge and both directions", {{0, 0, 5}, {1, 1, 4}}, {{0, 0}, {0, 1}, {1, 0}}, 90},
      {"point at the camera", {{0, 0, 0}, {0, 1, 2}}, {{0, 1}, {1, 0}}, 60},
  };
  for (const Case& c : cases) {
    *storage_ = SceneTable{};
    AddPoints(0, c.points, c.edges);
    camera_.Fov = c.fov;
    for (bool basis_built : {false, true}) {
      camera_.BasisValid = false;
      if (basis_built) checkNok(camera_);
      for (const FrameWay way : ExpectSameBothWays(c.what)) EXPECT_EQ(way, FrameWay::Parallel);
    }
  }
}

TEST_F(ParallelFrameTest, OverlayShowsTheBasisAsTheFrameBeginsAndOnlyAPointBuildsIt) {
  RunEverything();
  // Start-up camera, basis not yet built: the overlay shows the zero vectors.
  AddPoints(0, {{0, 0, 5}}, {});
  ExpectSameBothWays("first frame");
  const Outcome first = Parallel(*frames_[0]);
  EXPECT_EQ(first.calls[2], "print n=0");
  EXPECT_TRUE(first.camera.BasisValid);

  // Nothing visible: no projection, so the basis stays unbuilt.
  objects_[0].Visible = false;
  ExpectSameBothWays("nothing visible");
  EXPECT_FALSE(Parallel(*frames_[0]).camera.BasisValid);
  // A visible object without points projects nothing either.
  objects_[5].Visible = true;
  ExpectSameBothWays("a visible object without points");
  EXPECT_FALSE(Parallel(*frames_[1]).camera.BasisValid);
}

TEST_F(ParallelFrameTest, SlotOrderAndObjectOriginsAcrossBlocks) {
  RunEverything();
  // Several objects, hidden ones among them, with more points than one block
  // holds, so that blocks begin and end inside objects.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coordinate(-2, 2);
  for (int slot : {0, 3, 50, 99, 100}) {
    std::vector<std::array<float, 3>> points(static_cast<std::size_t>(20 + slot % 17));
    for (auto& p : points) p = {coordinate(rng), coordinate(rng), coordinate(rng) + 3};
    std::vector<std::pair<int, int>> edges;
    for (int p = 0; p + 1 < static_cast<int>(points.size()); p += 2) edges.emplace_back(p, p + 1);
    AddPoints(slot, points, edges, RGB(slot, 255 - slot, 7));
    objects_[static_cast<std::size_t>(slot)].Pos = {0.1 * slot, -0.05 * slot, 0.5};
  }
  objects_[50].Visible = false;
  for (const FrameWay way : ExpectSameBothWays("five objects")) EXPECT_EQ(way, FrameWay::Parallel);
}

TEST_F(ParallelFrameTest, RandomScenesCamerasAndSizes) {
  RunEverything();
  std::mt19937 rng(20261222);
  std::uniform_real_distribution<float> coordinate(-4, 4);
  std::uniform_int_distribution<int> small(0, 3);
  const float fovs[] = {90, 1, 30, 179, 0.5F, 120};
  for (int round = 0; round < 40; ++round) {
    *storage_ = SceneTable{};
    const int object_count = 1 + small(rng);
    for (int o = 0; o < object_count; ++o) {
      const int slot = std::uniform_int_distribution<int>(0, 100)(rng);
      const int count = std::uniform_int_distribution<int>(1, 60)(rng);
      AllocPoints(objects_, slot, count - 1);
      for (int p = 0; p < count; ++p) {
        const bool special = small(rng) == 0;
        SetPoint(objects_, slot, p, special ? 0.0F : coordinate(rng), coordinate(rng), coordinate(rng),
                 static_cast<Colour>(rng() & 0xFFFFFF), small(rng) == 0 ? "L" + std::to_string(p) : "");
        for (int e = small(rng); e > 0; --e) {
          LinkPoints(objects_, slot, p, std::uniform_int_distribution<int>(0, count - 1)(rng));
        }
      }
      objects_[static_cast<std::size_t>(slot)].Pos = {coordinate(rng) / 4, coordinate(rng) / 4,
                                                      coordinate(rng) / 4};
      objects_[static_cast<std::size_t>(slot)].Visible = small(rng) != 0;
    }
    camera_ = CameraState{};
    SetCameraDefaults(camera_);
    camera_.CamPos = {coordinate(rng) / 2, coordinate(rng) / 2, coordinate(rng) / 2};
    camera_.Fov = fovs[rng() % std::size(fovs)];
    KeyFlags keys;
    keys.HeldLeft = small(rng) == 0;
    keys.HeldUp = small(rng) == 0;
    keys.HeldComma = small(rng) == 0;
    for (int step = small(rng) * 5; step > 0; --step) ApplyMotion(camera_, keys);
    if (small(rng) == 0) camera_.BasisValid = false;
    width_ = static_cast<float>(std::uniform_int_distribution<int>(1, 900)(rng));
    height_ = static_cast<float>(std::uniform_int_distribution<int>(1, 700)(rng));
    labels_ = small(rng) != 0;
    bool any_visible = false;
    for (const SceneObject& o : objects_) any_visible = any_visible || (o.Visible && o.Points.size() > 0);
    // Unit look vectors keep the box away: every frame with a point to draw
    // really runs in parallel.
    const auto expected = any_visible ? FrameWay::Parallel : FrameWay::Sequential;
    for (const FrameWay way : ExpectSameBothWays("round " + std::to_string(round))) {
      EXPECT_EQ(way, expected) << round;
    }
    // And with edges of as many segments as they need.
    lines_.segments = Segments::Adaptive;
    for (const FrameWay way : ExpectSameBothWays("adaptive, round " + std::to_string(round))) {
      EXPECT_EQ(way, expected) << round;
    }
    lines_.segments = Segments::Fixed;
  }
}

TEST_F(ParallelFrameTest, FarCameraAndBigMesh) {
  RunEverything();
  *storage_ = std::move(*testing::BunnySizedStandIn());
  for (FrameWay way : ExpectSameBothWays("stand-in")) EXPECT_EQ(way, FrameWay::Parallel);
  camera_.CamPos = {1e300, -1e200, 1e300};
  for (FrameWay way : ExpectSameBothWays("far camera")) EXPECT_EQ(way, FrameWay::Parallel);
}

TEST_F(ParallelFrameTest, AFrameThatShowsTheRangeErrorBoxRunsTheSequentialWay) {
  RunEverything();
  AddPoints(0, {{0, 0, 5}, {1, 0, 4}, {0, 0, -5}}, {{0, 1}, {1, 2}});
  // A look vector that is not a unit vector takes the dot products out of
  // range: the box is shown during the projections.
  checkNok(camera_);
  camera_.l = {0, 0, 2};
  const Outcome reference = Sequential();
  std::size_t boxes = 0;
  for (const std::string& call : reference.calls) boxes += call.rfind("msgbox ", 0) == 0 ? 1U : 0U;
  EXPECT_GT(boxes, 0U);
  for (FrameWay way : ExpectSameBothWays("box")) EXPECT_EQ(way, FrameWay::FellBack);

  // The same with the basis still to be built from that look vector.
  camera_.BasisValid = false;
  for (FrameWay way : ExpectSameBothWays("box, basis unbuilt")) EXPECT_EQ(way, FrameWay::FellBack);
}

TEST_F(ParallelFrameTest, ValuesThatKeepAnEarlierValueRunTheSequentialWay) {
  RunEverything();
  // An infinite coordinate makes the segment ends of its edges fail to
  // convert, so they keep the previous segment's.
  const float inf = std::numeric_limits<float>::infinity();
  AddPoints(0, {{0, 0, 5}, {1, 0, 4}, {inf, 0, 4}}, {{0, 1}, {1, 2}, {2, 0}});
  for (FrameWay way : ExpectSameBothWays("infinite point")) EXPECT_EQ(way, FrameWay::FellBack);
}

TEST_F(ParallelFrameTest, ABasisThatCannotBeBuiltRunsTheSequentialWay) {
  RunEverything();
  AddPoints(0, {{0, 0, 5}, {1, 0, 4}}, {{0, 1}});
  // Crossing a look vector this long overflows: every projection's checkNok
  // fails anew.
  camera_.l = {1e300, 0, 1e300};
  camera_.BasisValid = false;
  for (FrameWay way : ExpectSameBothWays("overflowing basis")) EXPECT_EQ(way, FrameWay::FellBack);
}

TEST_F(ParallelFrameTest, SmallFramesAndOneThreadAreSequential) {
  AddPoints(0, {{0, 0, 5}}, {});
  FrameOptions every_frame;
  every_frame.min_points = 0;
  ParallelFrame one(1, every_frame);
  const auto surface = std::make_unique<RecordingSurface>();
  EXPECT_EQ(one.Render(objects_, camera_, *surface, *surface, surface->labels_checked), FrameWay::Sequential);
  for (FrameWay way : ExpectSameBothWays("one point")) EXPECT_EQ(way, FrameWay::Sequential);
  EXPECT_EQ(ParallelFrame(0).threads(), 1);
  EXPECT_EQ(ParallelFrame(1000).threads(), kMaxThreads);
  EXPECT_GE(AvailableThreads(), 1);
}

// How a frame is cut: points to a strip, dots and edges to a block at the
// most, and to a chunk. The smallest put block boundaries inside an object's
// points and inside a point's edges, and make every frame many chunks.
constexpr FrameBlocking kBlockings[] = {
    {0, 4096, std::size_t{1} << 17}, {1, 1, 1}, {3, 2, 5}, {2, 3, 1}, {5, 7, 23}, {16, 40, 90}};

TEST_F(ParallelFrameTest, BlocksAndChunksOfAnySizeComeOutTheSame) {
  RunEverything();
  std::mt19937 rng(31);
  std::uniform_real_distribution<float> coordinate(-3, 3);
  const float inf = std::numeric_limits<float>::infinity();
  for (int round = 0; round < 60; ++round) {
    *storage_ = SceneTable{};
    // A few objects, some points with many edges (cut inside a point), and
    // in every third round a point that keeps an earlier segment end (an
    // infinite coordinate) or a colour out of range, whose edges raise.
    for (int o = 1 + static_cast<int>(rng() % 3); o > 0; --o) {
      const int slot = static_cast<int>(rng() % 101);
      const int count = 1 + static_cast<int>(rng() % 25);
      AllocPoints(objects_, slot, count - 1);
      for (int p = 0; p < count; ++p) {
        SetPoint(objects_, slot, p, coordinate(rng), coordinate(rng), coordinate(rng) + 3,
                 static_cast<Colour>(rng() & 0xFFFFFF), rng() % 5 == 0 ? "T" : "");
        const int edges = rng() % 6 == 0 ? 12 : static_cast<int>(rng() % 4);
        for (int e = 0; e < edges; ++e)
          LinkPoints(objects_, slot, p, static_cast<int>(rng() % static_cast<unsigned>(count)));
      }
      objects_[static_cast<std::size_t>(slot)].Visible = true;
    }
    bool odd = false;
    if (round % 3 == 0) {
      for (SceneObject& o : objects_) {
        if (!o.Visible || o.Points.size() < 2) continue;
        ScenePoint& p = o.Points.At(static_cast<int>(rng() % o.Points.size()));
        if (rng() % 2 == 0) {
          p.x = inf;
        } else {
          p.Color = kMaxColour + 7;
        }
        odd = true;
        break;
      }
    }
    camera_ = CameraState{};
    SetCameraDefaults(camera_);
    const float fovs[] = {90, 1, 20};
    camera_.Fov = fovs[rng() % std::size(fovs)];
    if (rng() % 4 == 0) camera_.CamPos = {1e300, 0, -1e300};
    if (rng() % 6 == 0) {
      checkNok(camera_);
      camera_.l = {0, 0.2, 1.5};  // the box
      odd = true;
    }
    width_ = static_cast<float>(1 + rng() % 600);
    height_ = static_cast<float>(1 + rng() % 400);
    labels_ = rng() % 2 == 0;
    for (const FrameBlocking& b : kBlockings) {
      UseBlocking(b);
      const std::string what = "round " + std::to_string(round) + ", blocking " +
                               std::to_string(b.strip_points) + "/" + std::to_string(b.block_units) + "/" +
                               std::to_string(b.chunk_units);
      for (const FrameWay way : ExpectSameBothWays(what)) {
        if (!odd) {
          EXPECT_EQ(way, FrameWay::Parallel) << what;
        }
      }
    }
  }
}

TEST_F(ParallelFrameTest, AFailingPointAtAnyBlockBoundaryGoesOnInOrderFromThere) {
  RunEverything();
  // A chain of eight points, each with an edge to the next and one back;
  // point `bad` has an infinite coordinate, so the edges touching it keep
  // earlier segment ends. With one unit to a block every dot and every edge
  // ends a block; with a chunk of three units the failing block falls in a
  // later chunk than the first.
  for (int bad = 0; bad < 8; ++bad) {
    ChainWithBadPoint(bad);
    for (const FrameBlocking& b : kBlockings) {
      UseBlocking(b);
      for (const FrameWay way : ExpectSameBothWays("bad point " + std::to_string(bad)))
        EXPECT_EQ(way, FrameWay::FellBack);
    }
  }
}

TEST_F(ParallelFrameTest, KeptScreenCoordinatesCarryAcrossBlocks) {
  RunEverything();
  // At a field of view of 1 most points do not convert to the screen: blocks
  // begin with dots and segment ends that keep what earlier blocks left.
  *storage_ = std::move(*testing::BunnySizedStandIn());
  camera_.Fov = 1;
  for (const FrameBlocking& b : kBlockings) {
    UseBlocking(b);
    for (const FrameWay way : ExpectSameBothWays("field of view 1")) EXPECT_EQ(way, FrameWay::Parallel);
  }
}

// With edges of as many segments as they need, the frames that cannot run in
// blocks go on in order from the same place, mid-point included, and blocks
// that begin with values kept from earlier ones carry them alike.
TEST_F(ParallelFrameTest, AdaptiveSegmentsFallBackAndCarryAsFixedOnesDo) {
  RunEverything();
  lines_.segments = Segments::Adaptive;
  for (int bad = 0; bad < 8; ++bad) {
    ChainWithBadPoint(bad);
    for (const FrameBlocking& b : kBlockings) {
      UseBlocking(b);
      for (const FrameWay way : ExpectSameBothWays("adaptive, bad point " + std::to_string(bad)))
        EXPECT_EQ(way, FrameWay::FellBack);
    }
  }
  // The range-error box during the projections.
  *storage_ = SceneTable{};
  AddPoints(0, {{0, 0, 5}, {1, 0, 4}, {0, 0, -5}}, {{0, 1}, {1, 2}});
  CameraState start = camera_;
  checkNok(camera_);
  camera_.l = {0, 0, 2};
  for (FrameWay way : ExpectSameBothWays("adaptive, box")) EXPECT_EQ(way, FrameWay::FellBack);
  camera_ = start;
  // At a field of view of 1 most records do not convert: their edges keep
  // ten segments, the rest take their few.
  *storage_ = std::move(*testing::BunnySizedStandIn());
  camera_.Fov = 1;
  for (const FrameBlocking& b : kBlockings) {
    UseBlocking(b);
    for (const FrameWay way : ExpectSameBothWays("adaptive, field of view 1"))
      EXPECT_EQ(way, FrameWay::Parallel);
  }
  camera_.Fov = start.Fov;
  for (FrameWay way : ExpectSameBothWays("adaptive, stand-in")) EXPECT_EQ(way, FrameWay::Parallel);
}

// Exact when the 64-bit difference b − a has no rounding error (an
// error-free sum).
bool ExactDifference(float a, float b) {
  const double x = b;
  const double y = -static_cast<double>(a);
  const double s = x + y;
  const double xs = s - y;
  const double ys = s - xs;
  return (x - xs) + (y - ys) == 0.0;
}

std::uint32_t Bits(float v) { return std::bit_cast<std::uint32_t>(v); }

TEST(LastSegmentEndTest, TheEndAtOneIsTheEndPointWheneverTheDifferenceIsExact) {
  // (b − a)·1 + a in 64 bits from 32-bit a and b: with an exact difference
  // the sum is b exactly, so the stored end has b's bits, save the sign of a
  // zero b (x − x is +0). An inexact difference may lose b.
  struct Case {
    float a, b;
    bool same;
  };
  const Case cases[] = {
      {0, 1, true},          {1, 0, true},          {-2.5F, 7.25F, true},  {0x1p100F, 1, false},
      {1, 0x1p100F, true},   {0, -0.0F, false},     {-0.0F, -0.0F, false}, {3, -0.0F, false},
      {1e-45F, 3e38F, true}, {-3e38F, 3e38F, true}, {3e38F, -3e38F, true}, {0x1p-126F, 0x1p-149F, true},
  };
  for (const Case& c : cases) {
    float e = 12345;
    ASSERT_TRUE(frame_steps::SegmentEnd(1.0F, c.a, c.b, e));
    EXPECT_EQ(Bits(e) == Bits(c.b), c.same) << c.a << " to " << c.b;
  }
  std::mt19937 rng(12);
  long exact = 0;
  for (int i = 0; i < 200000; ++i) {
    // Any finite float bits, and pairs within a few binades of each other.
    const float a = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    const float near_a = a * std::ldexp(1.0F, static_cast<int>(rng() % 20) - 10);
    const float b = i % 2 == 0 ? std::bit_cast<float>(static_cast<std::uint32_t>(rng())) : near_a;
    if (!std::isfinite(a) || !std::isfinite(b)) continue;
    float e = 0;
    const bool stored = frame_steps::SegmentEnd(1.0F, a, b, e);
    if (!ExactDifference(a, b)) continue;
    ++exact;
    ASSERT_TRUE(stored) << a << " to " << b;
    if (b == 0.0F) {
      EXPECT_EQ(Bits(e), Bits(0.0F)) << a << " to " << b;
    } else {
      EXPECT_EQ(Bits(e), Bits(b)) << a << " to " << b;
    }
  }
  EXPECT_GT(exact, 50000);
}

TEST(LastSegmentEndTest, TheColourAtOneIsTheEndPointsAndTheProjectionReadsOnlyThePosition) {
  for (int start = 0; start < 256; ++start) {
    for (int end = 0; end < 256; ++end) {
      std::int16_t channel = -1;
      ASSERT_TRUE(frame_steps::Blend(1.0F, static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(end),
                                     channel));
      ASSERT_EQ(channel, end);
    }
  }
  // The same position with another colour, label and links projects to the
  // same bits, whatever the camera: the last segment end may take its end
  // point's projection.
  std::mt19937 rng(3);
  SceneObject object;
  object.Pos = {0.25, -0.5, 1};
  for (int i = 0; i < 2000; ++i) {
    CameraState camera;
    SetCameraDefaults(camera);
    camera.CamPos = {std::uniform_real_distribution<double>(-2, 2)(rng), 0.5, -1};
    camera.Roll = static_cast<double>(rng() % 360);
    ScenePoint a;
    a.x = std::uniform_real_distribution<float>(-5, 5)(rng);
    a.y = std::uniform_real_distribution<float>(-5, 5)(rng);
    a.z = std::uniform_real_distribution<float>(-5, 5)(rng);
    ScenePoint b;
    b.x = a.x;
    b.y = a.y;
    b.z = a.z;
    b.Color = RGB(1, 2, 3);
    b.Label = "other";
    b.Links.Allocate(3);
    b.Links.Set(1);
    testing::RecordingSurface messages;
    ViewAngles va;
    ViewAngles vb;
    ProjectPoint(camera, object, a, messages, va);
    ProjectPoint(camera, object, b, messages, vb);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(va.V), std::bit_cast<std::uint64_t>(vb.V));
    ASSERT_EQ(std::bit_cast<std::uint64_t>(va.H), std::bit_cast<std::uint64_t>(vb.H));
  }
}

TEST_F(ParallelFrameTest, EdgesWhoseLastEndIsNotTheirEndPointComeOutTheSame) {
  RunEverything();
  // Edges from a point 2^100 away to points near by: their last segment end
  // loses the near point (the difference is inexact), and ends at −0 get +0;
  // those are projected, not taken from the end point.
  AddPoints(0,
            {{0x1p100F, 0, 3}, {0.5F, 0.25F, 3}, {-0.0F, -0.0F, 3}, {0.25F, -0.0F, 2}, {1, 0x1p90F, -0.0F}},
            {{0, 1}, {0, 2}, {1, 2}, {3, 2}, {2, 3}, {4, 1}, {1, 4}, {3, 0}});
  objects_[0].Pos = {-0.0, 0, 0};
  for (const FrameBlocking& b : kBlockings) {
    UseBlocking(b);
    for (const FrameWay way : ExpectSameBothWays("far and zero ends")) EXPECT_EQ(way, FrameWay::Parallel);
  }
}

}  // namespace
}  // namespace wireview
