/*
 * Renders each scene once with RenderFrame, the reference, and once with each ParallelFrame, then
 * expects identical canvas and message calls in the same order and a bit-identical camera basis.
 * The fixture holds the scene table, camera, surface size and label flag; a test edits these and
 * calls ExpectSameBothWays, which works on copies of the camera and returns the way each parallel
 * frame went. Tests then check that way as well, because equal output alone would not show whether
 * the threads had done the work. Small scenes need RunEverything first, or they are drawn
 * sequentially.
 */
#include "render/parallel_frame.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../support/meshes.hpp"
#include "../support/recording_surface.hpp"
#include "camera/motion.hpp"
#include "render/frame.hpp"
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

// The way stays Sequential unless Parallel() fills it in, so Sequential() can leave it out of its
// initialiser.
struct Outcome {
  std::vector<std::string> calls;
  CameraState camera;
  ParallelFrame::Way way = ParallelFrame::Way::Sequential;
};

class ParallelFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCameraDefaults(camera); }

  Outcome Sequential() {
    RecordingSurface surface(width, height);
    surface.labels_checked = labels;
    // The frame may build the basis in the camera it is given. Rendering with a copy leaves the
    // fixture's camera as the test set it, so every later render starts from the same state.
    Outcome out{{}, camera};
    RenderFrame(objects, out.camera, surface, surface, surface.labels_checked);
    out.calls = std::move(surface.calls);
    return out;
  }

  Outcome Parallel(ParallelFrame& frame) {
    RecordingSurface surface(width, height);
    surface.labels_checked = labels;
    Outcome out{{}, camera};
    frame.Render(objects, out.camera, surface, surface, surface.labels_checked);
    out.calls = std::move(surface.calls);
    // last_way() tells of the latest Render of this frame, so it is copied before the next render
    // replaces it.
    out.way = frame.last_way();
    return out;
  }

  // Renders the current scene and camera both ways with each thread count and
  // expects the same calls and camera; returns how the parallel frames went.
  std::vector<ParallelFrame::Way> ExpectSameBothWays(const std::string& what) {
    const Outcome reference = Sequential();
    std::vector<ParallelFrame::Way> ways;
    for (ParallelFrame* frame : frames) {
      const Outcome got = Parallel(*frame);
      // Comparing inside EXPECT_TRUE keeps a failure to the one line from FirstDifference;
      // EXPECT_EQ would print from both recordings.
      EXPECT_TRUE(got.calls == reference.calls)
          << what << ", " << frame->threads() << " threads: " << FirstDifference(got.calls, reference.calls);
      ExpectSameBasis(got.camera, reference.camera);
      ways.push_back(got.way);
    }
    return ways;
  }

  void AddPoints(int slot, const std::vector<std::array<float, 3>>& points,
                 const std::vector<std::pair<int, int>>& edges, Colour colour = RGB(255, 0, 0)) {
    // AllocPoints takes the highest index, not the count: three points pass 2.
    AllocPoints(objects, slot, static_cast<int>(points.size()) - 1);
    for (std::size_t p = 0; p < points.size(); ++p) {
      // Each point gets its own colour and label, point 2 for example colour + 8198 and "p2", so a
      // swap of two points shows even where they land on the same pixel.
      SetPoint(objects, slot, static_cast<int>(p), points[p][0], points[p][1], points[p][2],
               colour + static_cast<Colour>(p) * 4099, "p" + std::to_string(p));
    }
    for (auto [from, to] : edges) LinkPoints(objects, slot, from, to);
    objects[static_cast<std::size_t>(slot)].Visible = true;
  }

  // Declared before `objects`, which is bound to the table it owns. Tests reset the scene by
  // assigning to *storage; giving the pointer a new table would leave `objects` dangling.
  std::unique_ptr<SceneTable> storage = std::make_unique<SceneTable>();
  SceneTable& objects = *storage;
  CameraState camera;
  float width = 400;
  float height = 300;
  bool labels = true;
  // More threads than this machine may have, and more than the blocks of a
  // small scene.
  ParallelFrame two{2}, three{3}, many{64};
  // The same frames serve all renders of a test, so anything they keep from one scene to the next
  // is tested too.
  std::vector<ParallelFrame*> frames{&two, &three, &many};

  void RunEverything() {
    // Lifts the minimum number of points, below which a frame is drawn sequentially, so that even
    // a scene of one point goes to the threads.
    for (ParallelFrame* frame : frames) frame->SetMinPoints(0);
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
  // At a field of view of 1, the point {1, 0, 0.1} lies about 84.3 degrees to the side and needs x
  // = 84.3 * 400 + 200, about 33900. That is beyond the 32767 of a 16-bit position, so the
  // conversion fails and the earlier x stays.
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
    *storage = SceneTable{};
    AddPoints(0, c.points, c.edges);
    camera.Fov = c.fov;
    for (bool basis_built : {false, true}) {
      // The flag is cleared first because the pass or case before may have left a built basis. The
      // two passes cover a basis built by the frame's first projection and one that is there
      // beforehand.
      camera.BasisValid = false;
      if (basis_built) checkNok(camera);
      // Screen positions that fail to convert are still expected to go the parallel way, unlike
      // the segment ends in ValuesThatKeepAnEarlierValueRunTheSequentialWay.
      for (const ParallelFrame::Way way : ExpectSameBothWays(c.what))
        EXPECT_EQ(way, ParallelFrame::Way::Parallel);
    }
  }
}

TEST_F(ParallelFrameTest, OverlayShowsTheBasisAsTheFrameBeginsAndOnlyAPointBuildsIt) {
  RunEverything();
  // Start-up camera, basis not yet built: the overlay shows the zero vectors.
  AddPoints(0, {{0, 0, 5}}, {});
  ExpectSameBothWays("first frame");
  const Outcome first = Parallel(two);
  // Calls 0 and 1 are the clear and the line for l, so call 2 is the line for n.
  EXPECT_EQ(first.calls[2], "print n=0");
  EXPECT_TRUE(first.camera.BasisValid);

  // Nothing visible: no projection, so the basis stays unbuilt.
  objects[0].Visible = false;
  ExpectSameBothWays("nothing visible");
  // This starts unbuilt although earlier frames built a basis, because they built it in their own
  // copies.
  EXPECT_FALSE(Parallel(two).camera.BasisValid);
  // A visible object without points projects nothing either.
  objects[5].Visible = true;
  ExpectSameBothWays("a visible object without points");
  EXPECT_FALSE(Parallel(three).camera.BasisValid);
}

TEST_F(ParallelFrameTest, SlotOrderAndObjectOriginsAcrossBlocks) {
  RunEverything();
  // Several objects, hidden ones among them, with more points than one block
  // holds, so that blocks begin and end inside objects.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coordinate(-2, 2);
  for (int slot : {0, 3, 50, 99, 100}) {
    // Slots 0, 3, 50, 99 and 100 get 20, 23, 36, 34 and 35 points, so the objects' ends do not
    // fall at regular distances.
    std::vector<std::array<float, 3>> points(static_cast<std::size_t>(20 + slot % 17));
    for (auto& p : points) p = {coordinate(rng), coordinate(rng), coordinate(rng) + 3};
    std::vector<std::pair<int, int>> edges;
    // Links neighbours in pairs, 0-1, 2-3 and so on; with an odd count, such as the 23 of slot 3,
    // the last point stays without an edge.
    for (int p = 0; p + 1 < static_cast<int>(points.size()); p += 2) edges.emplace_back(p, p + 1);
    AddPoints(slot, points, edges, RGB(slot, 255 - slot, 7));
    objects[static_cast<std::size_t>(slot)].Pos = {0.1 * slot, -0.05 * slot, 0.5};
  }
  objects[50].Visible = false;
  for (const ParallelFrame::Way way : ExpectSameBothWays("five objects"))
    EXPECT_EQ(way, ParallelFrame::Way::Parallel);
}

TEST_F(ParallelFrameTest, RandomScenesCamerasAndSizes) {
  RunEverything();
  // The fixed seed repeats the scenes from run to run. Another compiler or standard library may
  // give other scenes, since the distributions and the order in which call arguments are evaluated
  // are not fixed by the language.
  std::mt19937 rng(20261222);
  std::uniform_real_distribution<float> coordinate(-4, 4);
  std::uniform_int_distribution<int> small(0, 3);
  const float fovs[] = {90, 1, 30, 179, 0.5F, 120};
  for (int round = 0; round < 40; ++round) {
    *storage = SceneTable{};
    const int object_count = 1 + small(rng);
    for (int o = 0; o < object_count; ++o) {
      // A slot can be drawn twice; the later object then takes it, and the round has fewer objects
      // than object_count.
      const int slot = std::uniform_int_distribution<int>(0, 100)(rng);
      const int count = std::uniform_int_distribution<int>(1, 60)(rng);
      AllocPoints(objects, slot, count - 1);
      for (int p = 0; p < count; ++p) {
        const bool special = small(rng) == 0;
        SetPoint(objects, slot, p, special ? 0.0F : coordinate(rng), coordinate(rng), coordinate(rng),
                 static_cast<Colour>(rng() & 0xFFFFFF), small(rng) == 0 ? "L" + std::to_string(p) : "");
        // Up to three edges per point, with self edges and repeated ones possible.
        for (int e = small(rng); e > 0; --e) {
          LinkPoints(objects, slot, p, std::uniform_int_distribution<int>(0, count - 1)(rng));
        }
      }
      objects[static_cast<std::size_t>(slot)].Pos = {coordinate(rng) / 4, coordinate(rng) / 4,
                                                     coordinate(rng) / 4};
      objects[static_cast<std::size_t>(slot)].Visible = small(rng) != 0;
    }
    camera = CameraState{};
    SetCameraDefaults(camera);
    camera.CamPos = {coordinate(rng) / 2, coordinate(rng) / 2, coordinate(rng) / 2};
    camera.Fov = fovs[rng() % std::size(fovs)];
    KeyFlags keys;
    keys.HeldLeft = small(rng) == 0;
    keys.HeldUp = small(rng) == 0;
    keys.HeldComma = small(rng) == 0;
    for (int step = small(rng) * 5; step > 0; --step) ApplyMotion(camera, keys);
    // Leaves the basis to be built by the frame in about a quarter of the rounds, whatever the
    // motion steps did.
    if (small(rng) == 0) camera.BasisValid = false;
    width = static_cast<float>(std::uniform_int_distribution<int>(1, 900)(rng));
    height = static_cast<float>(std::uniform_int_distribution<int>(1, 700)(rng));
    labels = small(rng) != 0;
    bool any_visible = false;
    // A visible object counts only if it has points: without a projection there is nothing to
    // share out, and the frame reports Sequential.
    for (const SceneObject& o : objects) any_visible = any_visible || (o.Visible && o.Points.size() > 0);
    // Unit look vectors keep the box away: every frame with a point to draw
    // really runs in parallel.
    const auto expected = any_visible ? ParallelFrame::Way::Parallel : ParallelFrame::Way::Sequential;
    for (const ParallelFrame::Way way : ExpectSameBothWays("round " + std::to_string(round))) {
      EXPECT_EQ(way, expected) << round;
    }
  }
}

TEST_F(ParallelFrameTest, FarCameraAndBigMesh) {
  RunEverything();
  *storage = std::move(*testing::BunnySizedStandIn());
  for (ParallelFrame::Way way : ExpectSameBothWays("stand-in")) EXPECT_EQ(way, ParallelFrame::Way::Parallel);
  // The square of 1e300 is beyond the range of a double, yet a far camera alone must not make the
  // frame fall back.
  camera.CamPos = {1e300, -1e200, 1e300};
  for (ParallelFrame::Way way : ExpectSameBothWays("far camera"))
    EXPECT_EQ(way, ParallelFrame::Way::Parallel);
}

TEST_F(ParallelFrameTest, AFrameThatShowsTheRangeErrorBoxRunsTheSequentialWay) {
  RunEverything();
  AddPoints(0, {{0, 0, 5}, {1, 0, 4}, {0, 0, -5}}, {{0, 1}, {1, 2}});
  // A look vector that is not a unit vector takes the dot products out of
  // range: the box is shown during the projections.
  checkNok(camera);
  // Set after checkNok, so the basis still comes from the unit vector and only l is out of step
  // with it.
  camera.l = {0, 0, 2};
  const Outcome reference = Sequential();
  // Makes sure the scene really shows the box; otherwise the checks for FellBack below would rest
  // on a wrong premise.
  std::size_t boxes = 0;
  for (const std::string& call : reference.calls) boxes += call.rfind("msgbox ", 0) == 0 ? 1U : 0U;
  EXPECT_GT(boxes, 0U);
  for (ParallelFrame::Way way : ExpectSameBothWays("box")) EXPECT_EQ(way, ParallelFrame::Way::FellBack);

  // The same with the basis still to be built from that look vector.
  camera.BasisValid = false;
  for (ParallelFrame::Way way : ExpectSameBothWays("box, basis unbuilt"))
    EXPECT_EQ(way, ParallelFrame::Way::FellBack);
}

TEST_F(ParallelFrameTest, ValuesThatKeepAnEarlierValueRunTheSequentialWay) {
  RunEverything();
  // An infinite coordinate makes the segment ends of its edges fail to
  // convert, so they keep the previous segment's.
  const float inf = std::numeric_limits<float>::infinity();
  // Edge 0-1 leaves the segment end's x at 1. On edge 1-2, x is (inf - 1) * t + 1, infinite at
  // every step, so it keeps that 1. The result hangs on the edge drawn before, which blocks worked
  // on separately cannot know.
  AddPoints(0, {{0, 0, 5}, {1, 0, 4}, {inf, 0, 4}}, {{0, 1}, {1, 2}, {2, 0}});
  for (ParallelFrame::Way way : ExpectSameBothWays("infinite point"))
    EXPECT_EQ(way, ParallelFrame::Way::FellBack);
}

TEST_F(ParallelFrameTest, ABasisThatCannotBeBuiltRunsTheSequentialWay) {
  RunEverything();
  AddPoints(0, {{0, 0, 5}, {1, 0, 4}}, {{0, 1}});
  // Crossing a look vector this long overflows: every projection's checkNok
  // fails anew.
  camera.l = {1e300, 0, 1e300};
  // A basis still marked valid would not be built again from the new look vector, and the
  // overflow, 1e300 * 1e300, would not occur.
  camera.BasisValid = false;
  for (ParallelFrame::Way way : ExpectSameBothWays("overflowing basis"))
    EXPECT_EQ(way, ParallelFrame::Way::FellBack);
}

TEST_F(ParallelFrameTest, SmallFramesAndOneThreadAreSequential) {
  // RunEverything is left out on purpose: the default minimum must keep this single point off the
  // threads.
  AddPoints(0, {{0, 0, 5}}, {});
  ParallelFrame one(1);
  // With the minimum lifted, the single thread is the only reason left for the sequential way.
  one.SetMinPoints(0);
  const auto surface = std::make_unique<RecordingSurface>();
  one.Render(objects, camera, *surface, *surface, surface->labels_checked);
  EXPECT_EQ(one.last_way(), ParallelFrame::Way::Sequential);
  for (ParallelFrame::Way way : ExpectSameBothWays("one point"))
    EXPECT_EQ(way, ParallelFrame::Way::Sequential);
  // Thread counts are clamped to the range from 1 to kMaxThreads.
  EXPECT_EQ(ParallelFrame(0).threads(), 1);
  EXPECT_EQ(ParallelFrame(1000).threads(), kMaxThreads);
  EXPECT_GE(AvailableThreads(), 1);
}

}  // namespace
}  // namespace wireview
