// Every thread count draws the same frames: the headless viewer's trace and
// picture with the sequential renderer and with the parallel frame, over
// seeded random scripts that turn, roll, move, resize and change the field of
// view, for the built-in scene, big meshes and a camera far away.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../support/meshes.hpp"
#include "app/headless/trace_surface.hpp"
#include "app/raster/raster_canvas.hpp"
#include "app/viewer.hpp"
#include "camera/motion.hpp"
#include "io/output_file.hpp"

namespace wireview {
namespace {

// One scripted event, as the headless front end runs it.
struct Event {
  // The kind decides which fields count: a holds the key, the number of ticks, the width or the
  // labels' on/off; b holds the height; text holds the typed field of view.
  enum class Kind { KeyDown, KeyUp, Tick, Size, Fov, Labels };
  Event(Kind k, int first, int second = 0, std::string typed = "")
      : kind(k), a(first), b(second), text(std::move(typed)) {}
  Kind kind;
  int a;
  int b;
  std::string text;
};

// The standard fixes the numbers mt19937 yields for a seed, and plain remainders are used instead
// of library distributions, whose results may differ between implementations. A seed named in a
// failure therefore rebuilds the same script.
std::vector<Event> RandomScript(std::uint32_t seed, int events) {
  std::mt19937 rng(seed);
  const int keys[] = {key::kLeft, key::kRight, key::kUp, key::kDown, key::kComma, key::kPeriod,
                      key::kA,    key::kD,     key::kW,  key::kS,    key::kSpace, key::kShift};
  const char* fovs[] = {"90", "60", "120", "1", "179", "45.5", "0", "2"};
  std::vector<Event> script;
  std::vector<bool> held(std::size(keys), false);
  for (int i = 0; i < events; ++i) {
    // Out of 100 draws, about 35 press or release a key, 40 tick one to three times, 7 resize, 8
    // set the field of view, 4 switch labels and 6 tick once.
    const int c = static_cast<int>(rng() % 100);
    if (c < 35) {
      // The held flag makes a key's events alternate, so a release always follows a press; keys
      // may still be down when the script ends.
      const std::size_t k = rng() % std::size(keys);
      script.push_back({held[k] ? Event::Kind::KeyUp : Event::Kind::KeyDown, keys[k]});
      held[k] = !held[k];
    } else if (c < 75) {
      script.push_back({Event::Kind::Tick, 1 + static_cast<int>(rng() % 3)});
    } else if (c < 82) {
      // Braces evaluate their items from left to right, so the width takes the earlier random
      // number and the height the later one.
      script.push_back(
          {Event::Kind::Size, 1 + static_cast<int>(rng() % 700), 1 + static_cast<int>(rng() % 500)});
    } else if (c < 90) {
      script.push_back({Event::Kind::Fov, 0, 0, fovs[rng() % std::size(fovs)]});
    } else if (c < 94) {
      script.push_back({Event::Kind::Labels, static_cast<int>(rng() % 2)});
    } else {
      script.push_back({Event::Kind::Tick, 1});
    }
  }
  return script;
}

struct Run {
  std::string trace;
  QImage picture;
  // Shows which path drew the frames; without it, a run that never went parallel would match the
  // reference and prove nothing.
  long parallel_frames = 0;
};

// Runs the script on a fresh viewer with `threads`, the parallel frame and the
// picture's bands used for every frame however small.
Run RunScript(int threads, const std::function<std::unique_ptr<SceneTable>()>& scene,
              const std::vector<Event>& script, const std::string& far = "") {
  std::FILE* out = std::tmpfile();
  OutputFile file;
  file.OpenDescriptor(fileno(out));
  Run run;
  {
    BandOptions bands;
    bands.min_parallel_commands = 0;
    bands.chunk_commands = 500;
    RasterCanvas raster(300, 200, 1.0, DesktopText(), bands);
    TraceWriter trace(file);
    TraceSurface surface(trace, &raster, 300, 200);
    FrameOptions every_frame;
    every_frame.min_points = 0;
    Viewer viewer(surface, surface, every_frame);
    viewer.SetThreads(threads);
    // An empty function, which is what nullptr becomes, selects the built-in scene. Otherwise the
    // scene is built anew for each run, so no run inherits another's objects.
    if (scene) {
      viewer.Load(testing::AsScene(scene()));
    } else {
      viewer.Load();
    }
    if (!far.empty()) {
      // The reply has to be set before the click that uses it. For "1e300" the camera gets X =
      // 1e300 and Z = -1e300.
      surface.SetNextReply(far);
      viewer.ClickLabel(StatusLabel::LabelX);
      surface.SetNextReply("-" + far);
      viewer.ClickLabel(StatusLabel::LabelZ);
    }
    for (const Event& e : script) {
      switch (e.kind) {
        case Event::Kind::KeyDown: viewer.KeyDown(e.a); break;
        case Event::Kind::KeyUp: viewer.KeyUp(e.a); break;
        case Event::Kind::Tick:
          for (int t = 0; t < e.a; ++t) viewer.Tick();
          break;
        case Event::Kind::Size: surface.SetSize(e.a, e.b); break;
        case Event::Kind::Fov:
          surface.SetNextReply(e.text);
          viewer.ClickLabel(StatusLabel::LabelFOV);
          break;
        case Event::Kind::Labels: surface.SetLabelsChecked(e.a != 0); break;
      }
    }
    run.parallel_frames = static_cast<long>(viewer.frame_counts().parallel);
    trace.Flush();
    // A deep copy, because the canvas that owns the image is destroyed at the end of this block.
    run.picture = raster.image().copy();
  }
  // The trace was written through the same descriptor, which leaves the shared position at its
  // end, so reading must start over.
  std::rewind(out);
  char chunk[1 << 16];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, out)) > 0;) run.trace.append(chunk, n);
  std::fclose(out);
  return run;
}

// The first line in which two traces differ.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) return "line " + std::to_string(line);
    if (a[i] == '\n') ++line;
  }
  return "one ends at line " + std::to_string(line);
}

void ExpectSameForEveryThreadCount(const std::function<std::unique_ptr<SceneTable>()>& scene,
                                   const std::vector<Event>& script, const std::string& what,
                                   const std::string& far = "") {
  const Run reference = RunScript(1, scene, script, far);
  // Leaves only this helper, not the calling test, so a loop over seeds goes on.
  ASSERT_FALSE(reference.trace.empty());
  EXPECT_EQ(reference.parallel_frames, 0);
  // Two, an odd count, and more threads than the picture has bands.
  for (const int threads : {2, 5, 256}) {
    const Run run = RunScript(threads, scene, script, far);
    // Comparing inside EXPECT_TRUE keeps both whole traces out of a failure message, which names
    // only the first differing line.
    EXPECT_TRUE(run.trace == reference.trace)
        << what << ", " << threads << " threads: " << FirstDifference(run.trace, reference.trace);
    EXPECT_TRUE(run.picture == reference.picture) << what << ", " << threads << " threads";
    EXPECT_GT(run.parallel_frames, 0) << what << ", " << threads << " threads";
  }
}

// Builds two tori from one shape; fields not set again for the second carry over from the first.
std::unique_ptr<SceneTable> SmallTorus() {
  auto objects = std::make_unique<SceneTable>();
  testing::TorusShape shape;
  shape.rings = 24;
  shape.sides = 10;
  shape.labels = true;
  testing::AddTorus(*objects, 7, shape);
  shape.rings = 9;
  shape.sides = 5;
  shape.labels = false;
  shape.centre = {0.8, 0.5, 2};
  testing::AddTorus(*objects, 60, shape);
  return objects;
}

TEST(ThreadsTest, BuiltInSceneOverRandomScripts) {
  for (const std::uint32_t seed : {1U, 2U, 3U}) {
    ExpectSameForEveryThreadCount(nullptr, RandomScript(seed, 120), "built-in, seed " + std::to_string(seed));
  }
}

TEST(ThreadsTest, MeshesOverRandomScripts) {
  for (const std::uint32_t seed : {4U, 5U}) {
    ExpectSameForEveryThreadCount(SmallTorus, RandomScript(seed, 80),
                                  "two tori, seed " + std::to_string(seed));
  }
  // The bunny-sized mesh on a short flight.
  const std::vector<Event> flight = {{Event::Kind::KeyDown, key::kW}, {Event::Kind::KeyDown, key::kLeft},
                                     {Event::Kind::Tick, 2},          {Event::Kind::KeyDown, key::kComma},
                                     {Event::Kind::Size, 556, 452},   {Event::Kind::Tick, 2},
                                     {Event::Kind::Fov, 0, 0, "30"},  {Event::Kind::Tick, 1}};
  // No key in the flight is released, so W and Left stay down through all five ticks, the resize
  // and the new field of view.
  ExpectSameForEveryThreadCount(testing::BunnySizedStandIn, flight, "bunny-sized stand-in");
}

TEST(ThreadsTest, CameraFarAway) {
  // 1e300 fits a double but is far beyond a float, whose largest value is about 3.4e38; the 1.5e38
  // used for the tori still fits a float, though its square doesn't.
  ExpectSameForEveryThreadCount(nullptr, RandomScript(6, 60), "built-in, far camera", "1e300");
  ExpectSameForEveryThreadCount(SmallTorus, RandomScript(7, 40), "tori, far camera", "1.5e38");
}

}  // namespace
}  // namespace wireview
