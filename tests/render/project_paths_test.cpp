// Every way of computing the projection against the definition, the
// statements one by one (ProjectPointStepByStep): the same bits in every
// result, the same boxes in the same order, the same camera afterwards.
#include "render/project_paths.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/viewer.hpp"
#include "camera/motion.hpp"
#include "math/scalar.hpp"
#include "render/arc_cos.hpp"
#include "render/project.hpp"
#include "scene/builtin.hpp"

namespace wireview {
namespace {

class BoxRecorder : public MessageSink {
 public:
  void ShowMessage(std::string_view text, int style, std::string_view title) override {
    boxes.push_back(std::to_string(style) + " " + std::string(title) + " " + std::string(text));
  }
  std::vector<std::string> boxes;
};

// The same bits, so that NaN, infinities and the sign of zero count too.
::testing::AssertionResult SameBits(const ViewAngles& actual, const ViewAngles& expected) {
  if (std::bit_cast<std::uint64_t>(actual.V) == std::bit_cast<std::uint64_t>(expected.V) &&
      std::bit_cast<std::uint64_t>(actual.H) == std::bit_cast<std::uint64_t>(expected.H)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got (" << actual.V << ", " << actual.H << "), expected ("
                                       << expected.V << ", " << expected.H << ")";
}

bool SameBits(const Vector& a, const Vector& b) {
  return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
         std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
         std::bit_cast<std::uint64_t>(a.z) == std::bit_cast<std::uint64_t>(b.z);
}

::testing::AssertionResult SameCamera(const CameraState& a, const CameraState& b) {
  if (SameBits(a.l, b.l) && SameBits(a.u, b.u) && SameBits(a.w, b.w) && SameBits(a.n, b.n) &&
      SameBits(a.n2, b.n2) && SameBits(a.CamPos, b.CamPos) && a.BasisValid == b.BasisValid) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the cameras differ afterwards";
}

ScenePoint PointAt(float x, float y, float z) {
  ScenePoint p;
  p.x = x;
  p.y = y;
  p.z = z;
  return p;
}

// The paths ProjectPoints can take on this machine.
// The path this run's viewer projects by (the suite runs once with the
// scalar path forced).
ProjectionPath RunPath() { return FrameOptionsFromEnvironment().path; }

std::vector<ProjectionPath> Paths() {
  std::vector<ProjectionPath> paths{ProjectionPath::Scalar};
  if (Avx2Usable()) paths.push_back(ProjectionPath::Avx2);
  return paths;
}

const char* NameOf(ProjectionPath path) { return path == ProjectionPath::Avx2 ? "AVX2" : "scalar"; }

// Projects `points` step by step, one after another, and by every path one
// at a time and as a batch, each from a copy of `camera`, and compares
// results, boxes and cameras.
void ExpectAllPathsAgree(const CameraState& camera, const SceneObject& object,
                         const std::vector<ScenePoint>& points, const std::string& what) {
  CameraState reference_camera = camera;
  BoxRecorder reference_boxes;
  std::vector<ViewAngles> reference(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    ProjectPointStepByStep(reference_camera, object, points[i], reference_boxes, reference[i]);
  }

  for (ProjectionPath path : Paths()) {
    CameraState single_camera = camera;
    BoxRecorder single_boxes;
    for (std::size_t i = 0; i < points.size(); ++i) {
      ViewAngles result{123, 456};
      ProjectPointBy(path, single_camera, object, points[i], single_boxes, result);
      ASSERT_TRUE(SameBits(result, reference[i]))
          << what << ", ProjectPoint, " << NameOf(path) << ", point " << i;
    }
    EXPECT_EQ(single_boxes.boxes, reference_boxes.boxes) << what << ", ProjectPoint, " << NameOf(path);
    EXPECT_TRUE(SameCamera(single_camera, reference_camera)) << what << ", ProjectPoint, " << NameOf(path);
  }

  for (ProjectionPath path : Paths()) {
    CameraState batch_camera = camera;
    BoxRecorder batch_boxes;
    std::vector<ViewAngles> results(points.size(), ViewAngles{123, 456});
    ProjectPointsBy(path, batch_camera, object, points, batch_boxes, results);
    for (std::size_t i = 0; i < points.size(); ++i) {
      ASSERT_TRUE(SameBits(results[i], reference[i])) << what << ", " << NameOf(path) << ", point " << i;
    }
    EXPECT_EQ(batch_boxes.boxes, reference_boxes.boxes) << what << ", " << NameOf(path);
    EXPECT_TRUE(SameCamera(batch_camera, reference_camera)) << what << ", " << NameOf(path);
  }
}

// Cameras of every kind: the start camera, random look directions and rolls
// (the basis left for the first point to build), cameras turned and rolled
// by the keys, and the degenerate basis of a camera looking straight up or
// down.
struct CameraCase {
  std::string name;
  CameraState camera;
};

std::vector<CameraCase> Cameras(std::mt19937_64& rng) {
  std::vector<CameraCase> cases;
  CameraState start;
  SetCameraDefaults(start);
  cases.push_back({"start, basis unbuilt", start});
  checkNok(start);
  cases.push_back({"start, basis built", start});

  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_real_distribution<double> roll(0.0, 360.0);
  for (int i = 0; i < 6; ++i) {
    CameraState c;
    SetCameraDefaults(c);
    c.l = Normalize(Vector{unit(rng), unit(rng), unit(rng)});
    c.Roll = roll(rng);
    c.CamPos = {unit(rng) * 3, unit(rng) * 3, unit(rng) * 3};
    cases.push_back({"random basis " + std::to_string(i), c});
  }

  CameraState turned;
  SetCameraDefaults(turned);
  KeyFlags keys;
  keys.HeldRight = keys.HeldDown = keys.HeldPeriod = keys.HeldW = true;
  for (int i = 0; i < 23; ++i) ApplyMotion(turned, keys);
  cases.push_back({"turned, rolled and moved by the keys", turned});
  keys = KeyFlags{};
  keys.HeldUp = keys.HeldComma = true;
  for (int i = 0; i < 31; ++i) ApplyMotion(turned, keys);
  checkNok(turned);
  cases.push_back({"turned further, basis built", turned});

  CameraState up;
  SetCameraDefaults(up);
  up.l = {0, 1, 0};
  cases.push_back({"looking straight up", up});
  up.l = {0, -1, 0};
  up.Roll = 90;
  cases.push_back({"looking straight down, rolled", up});
  up.l = {0, 0.25, 0};
  cases.push_back({"a shrunk vertical look direction", up});
  // n and n2 still unit vectors, but every 10-decimal numerator of l is 0,
  // so that h = 0 matches l.
  CameraState tiny;
  SetCameraDefaults(tiny);
  tiny.l = {1e-12, 0, 1e-12};
  cases.push_back({"a look direction shrunk to almost nothing", tiny});
  return cases;
}

// Points around the camera and on the special directions: straight ahead,
// behind, above, below and to the sides (along ±l, ±n, ±n2), the camera
// itself, and random ones near and far.
std::vector<ScenePoint> PointsAround(const CameraState& camera, std::mt19937_64& rng, int random_count) {
  CameraState built = camera;
  checkNok(built);
  std::vector<ScenePoint> points;
  const Vector& c = built.CamPos;
  const auto along = [&](const Vector& dir, double t) {
    return PointAt(static_cast<float>(c.x + t * dir.x), static_cast<float>(c.y + t * dir.y),
                   static_cast<float>(c.z + t * dir.z));
  };
  for (double t : {1.0, -1.0, 7.5, -0.001}) {
    points.push_back(along(built.l, t));
    points.push_back(along(built.n, t));
    points.push_back(along(built.n2, t));
  }
  points.push_back(PointAt(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z)));
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-8, 6);
  for (int i = 0; i < random_count; ++i) {
    const double scale = std::pow(10.0, exponent(rng));
    points.push_back(PointAt(static_cast<float>(c.x + unit(rng) * scale),
                             static_cast<float>(c.y + unit(rng) * scale),
                             static_cast<float>(c.z + unit(rng) * scale)));
  }
  return points;
}

TEST(ProjectPathsTest, AgreeOnEveryCameraAndPointKind) {
  std::mt19937_64 rng(20261222);
  for (const CameraCase& camera : Cameras(rng)) {
    const SceneObject object;
    ExpectAllPathsAgree(camera.camera, object, PointsAround(camera.camera, rng, 300), camera.name);
  }
}

// Offsets that make the statements fail or the numbers unusual: the camera
// or the object typed far out (squares that overflow, sums that do not),
// denormal and tiny offsets (squares that underflow), infinite and NaN
// positions (no offset at all), at every basis kind.
TEST(ProjectPathsTest, AgreeOnExtremeOffsets) {
  std::mt19937_64 rng(7);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Vector positions[] = {
      {1e300, 0, 0},        {-1.7e308, 1.7e308, 0},
      {0, 0, 1e154},        {1e154, 1e154, 1e154},
      {1.4e154, 0, 0},      {5e-324, 0, 0},
      {0, -1e-310, 1e-310}, {1e-160, 2e-160, 0},
      {3e-162, 0, -1e-162}, {1e-200, 0, 1e-17},
      {inf, 0, 0},          {0, -inf, 0},
      {0, 0, nan},          {DBL_MAX, DBL_MAX, DBL_MAX},
      {1e38, -3e38, 2e38},  {0.5, 0.5, -1e20},
  };
  std::vector<ScenePoint> points{PointAt(0, 0, 0),
                                 PointAt(1, 0, 0),
                                 PointAt(0, 1, 0),
                                 PointAt(0, 0, 1),
                                 PointAt(-1, -1, -1),
                                 PointAt(3e38F, 0, 0),
                                 PointAt(-3e38F, 3e38F, 1),
                                 PointAt(1e-45F, 0, 0),
                                 PointAt(0, 1e-40F, -1e-38F),
                                 PointAt(std::numeric_limits<float>::infinity(), 0, 0),
                                 PointAt(0, std::numeric_limits<float>::quiet_NaN(), 0)};
  for (const CameraCase& camera : Cameras(rng)) {
    for (const Vector& p : positions) {
      // Far out as the camera and as the object.
      CameraState far = camera.camera;
      far.CamPos = p;
      ExpectAllPathsAgree(far, SceneObject{}, points, camera.name + ", camera far out");
      SceneObject object;
      object.Pos = p;
      ExpectAllPathsAgree(camera.camera, object, points, camera.name + ", object far out");
      // A tiny offset: the camera just beside the object.
      CameraState near = camera.camera;
      near.CamPos = {0, 0, 0};
      object.Pos = {p.x * 1e-300, p.y * 1e-300, p.z * 1e-300};
      ExpectAllPathsAgree(near, object, points, camera.name + ", tiny offsets");
    }
  }
}

// Bases that are not unit vectors: cosines beyond -1..1 show the box (a
// look direction a little too long does so only for the points straight
// ahead, in the middle of a batch), bases beyond the bound the plain path
// covers, and bases whose statements fail.
TEST(ProjectPathsTest, AgreeOnBoxesAndUntameBases) {
  std::mt19937_64 rng(99);
  struct BasisCase {
    const char* name;
    Vector l, n, n2;
  };
  const BasisCase cases[] = {
      {"l of length 2", {0, 0, 2}, {0, 1, 0}, {1, 0, 0}},
      {"l a little too long", {0, 0, 1.000000000000002}, {0, 1, 0}, {1, 0, 0}},
      {"l a little too long, turned", {0.6, 0, 0.8000000000000016}, {0, 1, 0}, {0.8, 0, -0.6}},
      {"l at the bound", {16, 0, 0}, {0, 16, 0}, {0, 0, -16}},
      {"l beyond the bound", {0, 0, 17}, {0, 1, 0}, {1, 0, 0}},
      {"l huge", {0, 1e200, 1e200}, {0, 1, 0}, {1, 0, 0}},
      {"n huge", {0, 0, 1}, {1e300, 0, 0}, {0, 1e-300, 0}},
      {"n2 infinite", {0, 0, 1}, {0, 1, 0}, {HUGE_VAL, 0, 0}},
      {"l NaN", {0, std::nan(""), 1}, {0, 1, 0}, {1, 0, 0}},
      {"all zero", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {"l tiny", {0, 0, 1e-300}, {0, 1, 0}, {1, 0, 0}},
  };
  for (const BasisCase& c : cases) {
    CameraState camera;
    SetCameraDefaults(camera);
    camera.l = c.l;
    camera.n = c.n;
    camera.n2 = c.n2;
    camera.BasisValid = true;
    std::vector<ScenePoint> points = PointsAround(camera, rng, 40);
    // Straight ahead again, spread through the batch.
    for (int i = 0; i < 9; ++i) {
      points.insert(points.begin() + 5 * i, PointAt(0, 0, static_cast<float>(i + 1)));
    }
    ExpectAllPathsAgree(camera, SceneObject{}, points, c.name);
  }
}

// Batches of every length up to a few blocks, so that short groups, block
// ends and a box at any place in a group are met.
TEST(ProjectPathsTest, AgreeOnEveryBatchLength) {
  CameraState camera;
  SetCameraDefaults(camera);
  camera.l = {0, 0, 1.000000000000002};  // the box for points straight ahead
  camera.n = {0, 1, 0};
  camera.n2 = {1, 0, 0};
  camera.BasisValid = true;
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<float> around(-2, 2);
  std::bernoulli_distribution ahead(0.1);
  for (std::size_t count = 0; count <= 70; ++count) {
    std::vector<ScenePoint> points;
    for (std::size_t i = 0; i < count; ++i) {
      points.push_back(ahead(rng) ? PointAt(0, 0, 3) : PointAt(around(rng), around(rng), around(rng)));
    }
    ExpectAllPathsAgree(camera, SceneObject{}, points, "batch of " + std::to_string(count));
  }
}

// A million random points over random bases, with the directions drawn to
// meet the arc tangent's whole range: cosines of ±1 and 0 exactly, near 1
// and near 0 (huge and tiny tangents), and everything between.
TEST(ProjectPathsTest, AgreeOnAMillionRandomPoints) {
  std::mt19937_64 rng(424242);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_real_distribution<double> roll(0.0, 360.0);
  std::uniform_int_distribution<int> exponent(-17, 0);
  std::uniform_int_distribution<int> kind(0, 3);
  constexpr int kBases = 250;
  constexpr int kPointsPerBasis = 4000;
  for (int b = 0; b < kBases; ++b) {
    CameraState camera;
    SetCameraDefaults(camera);
    camera.l = Normalize(Vector{unit(rng), unit(rng), unit(rng)});
    camera.Roll = roll(rng);
    checkNok(camera);
    std::vector<ScenePoint> points;
    points.reserve(kPointsPerBasis);
    for (int i = 0; i < kPointsPerBasis; ++i) {
      // A direction near one of the basis vectors, off by a small amount of
      // random size, or anywhere.
      const Vector* axes[] = {&camera.l, &camera.n, &camera.n2};
      const Vector& axis = *axes[i % 3];
      const double off = kind(rng) == 0 ? 1.0 : std::pow(10.0, exponent(rng));
      const double sign = unit(rng) < 0 ? -1.0 : 1.0;
      const double t = 1.0 + 4.0 * std::fabs(unit(rng));
      points.push_back(PointAt(static_cast<float>(t * (sign * axis.x + off * unit(rng))),
                               static_cast<float>(t * (sign * axis.y + off * unit(rng))),
                               static_cast<float>(t * (sign * axis.z + off * unit(rng)))));
    }
    ExpectAllPathsAgree(camera, SceneObject{}, points, "random basis " + std::to_string(b));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// The built-in scene from cameras flown by random keys, typed positions and
// dragged turns: every point and points along every edge, as a frame
// projects them.
TEST(ProjectPathsTest, AgreeOnTheBuiltinSceneInFlight) {
  SceneTable objects;
  BuildScene(objects);
  CameraState camera;
  SetCameraDefaults(camera);
  std::mt19937_64 rng(31337);
  std::uniform_int_distribution<int> key(0, 11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  KeyFlags keys;
  for (int tick = 0; tick < 60; ++tick) {
    bool* flags[] = {&keys.HeldLeft,  &keys.HeldRight,  &keys.HeldDown, &keys.HeldUp,
                     &keys.HeldComma, &keys.HeldPeriod, &keys.HeldA,    &keys.HeldD,
                     &keys.HeldShift, &keys.HeldSpace,  &keys.HeldW,    &keys.HeldS};
    bool* flag = flags[key(rng)];
    *flag = !*flag;
    ApplyMotion(camera, keys);
    if (tick % 10 == 9) camera.CamPos = {unit(rng) * 4, unit(rng) * 4, unit(rng) * 4};
    if (tick % 15 == 14) TurnBy(camera, unit(rng) * 40, unit(rng) * 40);
    for (const SceneObject& object : objects) {
      if (!object.Visible || !object.Points.allocated()) continue;
      std::vector<ScenePoint> points;
      const std::size_t count = object.Points.size();
      for (std::size_t j = 0; j < count; ++j) {
        const ScenePoint& pj = object.Points[j];
        points.push_back(PointAt(pj.x, pj.y, pj.z));
        pj.Links.ForEachSet([&](std::int16_t k) {
          const ScenePoint& pk = object.Points[static_cast<std::size_t>(k)];
          for (int s = 1; s <= 10; ++s) {
            const double t = s / 10.0;
            points.push_back(PointAt(static_cast<float>((pk.x - pj.x) * t + pj.x),
                                     static_cast<float>((pk.y - pj.y) * t + pj.y),
                                     static_cast<float>((pk.z - pj.z) * t + pj.z)));
          }
        });
      }
      ExpectAllPathsAgree(camera, object, points, "tick " + std::to_string(tick) + ", " + object.Name);
      if (::testing::Test::HasFatalFailure()) return;

      // The object's own points as one block, as a frame would hand them over.
      CameraState one = camera;
      CameraState block = camera;
      BoxRecorder one_boxes;
      BoxRecorder block_boxes;
      std::vector<ViewAngles> expected(count);
      std::vector<ViewAngles> results(count);
      for (std::size_t j = 0; j < count; ++j)
        ProjectPointBy(RunPath(), one, object, object.Points[j], one_boxes, expected[j]);
      ProjectPointsBy(RunPath(), block, object, object.Points.items(), block_boxes, results);
      for (std::size_t j = 0; j < count; ++j) {
        ASSERT_TRUE(SameBits(results[j], expected[j]))
            << "tick " << tick << ", " << object.Name << ", point " << j;
      }
      EXPECT_EQ(block_boxes.boxes, one_boxes.boxes);
    }
  }
}

// A box that fails passes its failure on: the points before it have their
// results, the failing point and those after it have none, as when the
// points are projected one after another.
class FailingBoxes : public MessageSink {
 public:
  explicit FailingBoxes(int fail_at) : fail_at_(fail_at) {}
  void ShowMessage(std::string_view, int, std::string_view) override {
    if (shown_++ == fail_at_) throw std::runtime_error("the box could not be shown");
  }

 private:
  int fail_at_;
  int shown_ = 0;
};

TEST(ProjectPathsTest, AFailingBoxStopsTheBatchWhereItStopsOneByOne) {
  CameraState camera;
  SetCameraDefaults(camera);
  camera.l = {0, 0, 1.000000000000002};
  camera.n = {0, 1, 0};
  camera.n2 = {1, 0, 0};
  camera.BasisValid = true;
  std::vector<ScenePoint> points;
  for (int i = 0; i < 23; ++i)
    points.push_back(i % 7 == 3 ? PointAt(0, 0, 2) : PointAt(1, 0.5F * static_cast<float>(i), 2));
  const ViewAngles untouched{123, 456};
  for (int fail_at = 0; fail_at < 4; ++fail_at) {
    std::vector<ViewAngles> expected(points.size(), untouched);
    {
      CameraState c = camera;
      FailingBoxes boxes(fail_at);
      try {
        for (std::size_t i = 0; i < points.size(); ++i)
          ProjectPointStepByStep(c, SceneObject{}, points[i], boxes, expected[i]);
      } catch (const std::runtime_error&) {
      }
    }
    for (ProjectionPath path : Paths()) {
      CameraState c = camera;
      FailingBoxes boxes(fail_at);
      std::vector<ViewAngles> results(points.size(), untouched);
      EXPECT_THROW(ProjectPointsBy(path, c, SceneObject{}, points, boxes, results), std::runtime_error)
          << NameOf(path);
      for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_TRUE(SameBits(results[i], expected[i]))
            << NameOf(path) << ", failing box " << fail_at << ", point " << i;
      }
    }
  }
}

// The four lanes' arc cosine against ArcCosDeg over millions of cosines:
// the tangent q = √(1 − r²) ÷ r of a rounded cosine r runs from ±0 (r = ±1)
// through every magnitude to 10^15 (r = ±10^-15), and r = 0 (q infinite) is
// 90 degrees; the arc tangent is the C library's in both.
TEST(ArcCosLanesTest, EveryCosineGivesArcCosDegsBits) {
  if (!Avx2Usable()) GTEST_SKIP() << "no AVX2 on this machine";
  std::vector<double> cosines = {
      0.0,   -0.0,   1.0,     -1.0,   0.5,     -0.5,   1e-15,   -1e-15,
      5e-16, -5e-16, 4.9e-16, 1e-300, -1e-310, 5e-324, -5e-324, 0.7071067811865476};
  std::mt19937_64 rng(8675309);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-330, 0);
  std::uniform_int_distribution<std::uint64_t> ulps(0, 1u << 20);
  for (int i = 0; i < 2000000; ++i) cosines.push_back(unit(rng));
  for (int i = 0; i < 1000000; ++i) cosines.push_back(unit(rng) * std::pow(10.0, exponent(rng)));
  // Near ±1, from below and (rounding back to ±1) just above.
  for (std::uint64_t k = 0; k < 500000; ++k) {
    const double below = std::bit_cast<double>(std::bit_cast<std::uint64_t>(1.0) - ulps(rng));
    cosines.push_back(below);
    cosines.push_back(-below);
  }
  for (double above : {1.0000000000000002, 1.0000000000000004, -1.0000000000000002, -1.0000000000000004}) {
    cosines.push_back(above);
  }
  // Decimals of 15 places near 0 and every other place.
  for (int k = -20000; k <= 20000; ++k) cosines.push_back(k * 1e-15);
  for (int i = 0; i < 200000; ++i) cosines.push_back(std::round(unit(rng) * 1e15) / 1e15);

  std::vector<double> in_range;
  for (double y : cosines) {
    const double r = RoundTo(15, y);
    if (r >= -1.0 && r <= 1.0) in_range.push_back(y);
  }
  ASSERT_GT(in_range.size(), 4000000U);
  std::vector<double> angles(in_range.size());
  ArcCosDegFourLanes(in_range, angles);
  BoxRecorder boxes;
  for (std::size_t i = 0; i < in_range.size(); ++i) {
    double y = in_range[i];
    const double expected = ArcCosDeg(y, boxes);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(angles[i]), std::bit_cast<std::uint64_t>(expected))
        << "cosine " << in_range[i] << ": " << angles[i] << " against " << expected;
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST(ProjectionPathTest, ChoiceTable) {
  struct Case {
    const char* setting;
    bool avx2;
    ProjectionPath path;
  };
  const Case cases[] = {
      {nullptr, true, ProjectionPath::Avx2},    {nullptr, false, ProjectionPath::Scalar},
      {"scalar", true, ProjectionPath::Scalar}, {"scalar", false, ProjectionPath::Scalar},
      {"", true, ProjectionPath::Avx2},         {"avx2", false, ProjectionPath::Scalar},
      {"avx2", true, ProjectionPath::Avx2},     {"Scalar", true, ProjectionPath::Avx2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseProjectionPath(c.setting, c.avx2), c.path)
        << (c.setting != nullptr ? c.setting : "(unset)") << ", avx2 " << c.avx2;
  }
}

// The run's path follows WIREVIEW_PROJECTION, read where the run makes its
// viewer; the suite is run once more with it set to "scalar"
// (tests/CMakeLists.txt), where the run must not take the four lanes. Without
// it the path is the processor's, which ProjectPoint takes.
TEST(ProjectionPathTest, TheRunsPathFollowsTheEnvironment) {
  const char* setting = std::getenv("WIREVIEW_PROJECTION");
  EXPECT_EQ(RunPath(), ChooseProjectionPath(setting, Avx2Usable()));
  if (setting != nullptr && std::string(setting) == "scalar") {
    EXPECT_EQ(RunPath(), ProjectionPath::Scalar);
  } else {
    EXPECT_EQ(RunPath(), DefaultProjectionPath());
  }
  EXPECT_EQ(DefaultProjectionPath(), Avx2Usable() ? ProjectionPath::Avx2 : ProjectionPath::Scalar);
}

// ProjectPoints, by whichever path this run takes, against ProjectPoint.
TEST(ProjectionPathTest, ProjectPointsIsProjectPointPointByPoint) {
  std::mt19937_64 rng(11);
  for (const CameraCase& camera : Cameras(rng)) {
    const std::vector<ScenePoint> points = PointsAround(camera.camera, rng, 100);
    CameraState one = camera.camera;
    CameraState batch = camera.camera;
    BoxRecorder one_boxes;
    BoxRecorder batch_boxes;
    std::vector<ViewAngles> expected(points.size());
    std::vector<ViewAngles> results(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
      ProjectPointBy(RunPath(), one, SceneObject{}, points[i], one_boxes, expected[i]);
    ProjectPointsBy(RunPath(), batch, SceneObject{}, points, batch_boxes, results);
    for (std::size_t i = 0; i < points.size(); ++i) {
      ASSERT_TRUE(SameBits(results[i], expected[i])) << camera.name << ", point " << i;
    }
    EXPECT_EQ(batch_boxes.boxes, one_boxes.boxes);
    EXPECT_TRUE(SameCamera(batch, one));
  }
}

}  // namespace
}  // namespace wireview
