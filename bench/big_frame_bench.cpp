// Big scenes: whole frames of the Stanford bunny (tests/data/bunny.wvs, as
// the viewer opens bunny.obj) and of a mesh of 100,000 edges, on one thread
// (the sequential renderer) and on all of them (the parallel frame), against
// the frame's projections alone; the built-in scene through the parallel
// frame; and the trace of a whole big tick.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/meshes.hpp"
#include "app/headless/trace_surface.hpp"
#include "app/raster/raster_canvas.hpp"
#include "app/viewer.hpp"
#include "bench_support.hpp"
#include "camera/camera.hpp"
#include "io/output_file.hpp"
#include "render/frame.hpp"
#include "render/message_sink.hpp"
#include "render/parallel_frame.hpp"
#include "render/project.hpp"
#include "scene/builtin.hpp"
#include "scene/io/scene_text.hpp"
#include "support/thread_limits.hpp"

namespace wireview {
namespace {

struct BenchScene {
  const char* name;
  bench::SceneSource load;
};

std::unique_ptr<SceneTable> LoadBunny() {
  std::ifstream in(BUNNY_DATA "/bunny.wvs", std::ios::binary);
  SceneReadResult read = ReadSceneText(in);
  if (!read.ok()) {
    std::fprintf(stderr, "bench: %s/bunny.wvs:%ld: %s\n", BUNNY_DATA, read.line, read.error.c_str());
    std::abort();
  }
  return std::make_unique<SceneTable>(std::move(read.scene->Objects));
}

const BenchScene kBunny{"BM_Bunny", LoadBunny};
const BenchScene kHundredThousand{"BM_HundredThousandEdges", [] { return testing::HundredThousandEdges(); }};

// The scene as the start camera sees it.
struct Loaded {
  explicit Loaded(const BenchScene& scene) : objects(scene.load()) { SetCameraDefaults(camera); }
  std::unique_ptr<SceneTable> objects;
  CameraState camera;
};

enum class Target { Null, Raster };

// One frame per iteration; threads == 1 is RenderFrame itself.
void BigFrame(benchmark::State& state, const BenchScene* scene, Target target, int threads) {
  Loaded loaded(*scene);
  RasterCanvas raster(556, 452);
  bench::NullCanvas null;
  Canvas& canvas = target == Target::Raster ? static_cast<Canvas&>(raster) : null;
  SilentMessages messages;
  ParallelFrame parallel(threads);
  long projections = 0;
  for (auto _ : state) {
    loaded.camera.BasisValid = false;  // a tick with a key held rebuilds the basis
    if (threads == 1) {
      RenderFrame(*loaded.objects, loaded.camera, canvas, messages, true);
    } else {
      parallel.Render(*loaded.objects, loaded.camera, canvas, messages, true);
    }
    if (target == Target::Raster) benchmark::DoNotOptimize(raster.image().constBits());
  }
  benchmark::DoNotOptimize(null.sink());
  for (const SceneObject& o : *loaded.objects) {
    if (!o.Visible) continue;
    for (std::size_t j = 0; j < o.Points.size(); ++j) {
      projections += 1;
      o.Points[j].Links.ForEachSet([&](std::int16_t) { projections += 10; });
    }
  }
  state.SetItemsProcessed(state.iterations() * projections);
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["threads"] = threads;
}

// The frame's projections alone, on one thread: the same points and segment
// ends, worked out beforehand as the frame does.
void BigFrameProjections(benchmark::State& state, const BenchScene* scene) {
  Loaded loaded(*scene);
  struct Input {
    const SceneObject* object;
    ScenePoint point;
  };
  std::vector<Input> inputs;
  for (int i = kSlotCount - 1; i >= 0; --i) {
    const SceneObject& object = (*loaded.objects)[static_cast<std::size_t>(i)];
    if (!object.Visible) continue;
    for (std::size_t j = 0; j < object.Points.size(); ++j) {
      const ScenePoint& pj = object.Points[j];
      Input in{&object, {}};
      in.point.x = pj.x;
      in.point.y = pj.y;
      in.point.z = pj.z;
      inputs.push_back(in);
      pj.Links.ForEachSet([&](std::int16_t k) {
        const ScenePoint& pk = object.Points[static_cast<std::size_t>(k)];
        float t = 0.1F;
        for (int pass = 0; pass < 10; ++pass) {
          Input e{&object, {}};
          const auto lerp = [t](float a, float b) {
            return static_cast<float>((static_cast<double>(b) - a) * static_cast<double>(t) + a);
          };
          e.point.x = lerp(pj.x, pk.x);
          e.point.y = lerp(pj.y, pk.y);
          e.point.z = lerp(pj.z, pk.z);
          inputs.push_back(e);
          t = static_cast<float>(static_cast<double>(t) + 0.1);
          if (t > 1.0F) t = 1.0F;
        }
      });
    }
  }
  SilentMessages messages;
  ViewAngles result;
  double sink = 0;
  for (auto _ : state) {
    loaded.camera.BasisValid = false;
    for (const Input& in : inputs) {
      ProjectPoint(loaded.camera, *in.object, in.point, messages, result);
      sink += result.V + result.H;
    }
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(inputs.size()));
}

// A whole headless tick of the big scene with W held, its trace (over
// 110,000 lines) written to /dev/null.
void BigTraceTick(benchmark::State& state, const BenchScene* scene, int threads) {
  OutputFile sink;
  if (sink.Open("/dev/null") != 0) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  {
    TraceWriter trace(sink);
    TraceSurface surface(trace, nullptr, 556, 452);
    Viewer viewer(surface, surface);
    viewer.SetThreads(threads);
    viewer.Load(testing::AsScene(scene->load()));
    viewer.KeyDown(87);
    for (auto _ : state) {
      viewer.camera().CamPos = {0, 0, 0};  // keep the view representative
      viewer.Tick();
    }
  }
  sink.Commit();
  state.SetItemsProcessed(state.iterations());
  state.counters["threads"] = threads;
}

// The built-in scene through the parallel frame as the viewer runs it with
// all threads (small frames go the sequential way), and forced onto the
// threads.
void BuiltinParallel(benchmark::State& state, bool forced) {
  auto objects = std::make_unique<SceneTable>();
  BuildScene(*objects);
  CameraState camera;
  SetCameraDefaults(camera);
  camera.CamPos = {0.5, 0.6, -2.5};
  // Forced: every frame and batch however small goes onto the threads.
  BandOptions bands;
  FrameOptions options;
  if (forced) {
    bands.min_parallel_commands = 0;
    options.min_points = 0;
  }
  RasterCanvas canvas(556, 452, 1.0, DesktopText(), bands);
  SilentMessages messages;
  ParallelFrame parallel(AvailableThreads(), options);
  for (auto _ : state) {
    camera.BasisValid = false;
    parallel.Render(*objects, camera, canvas, messages, true);
    benchmark::DoNotOptimize(canvas.image().constBits());
  }
  state.SetItemsProcessed(state.iterations());
}

const bool registered = [] {
  const int all = AvailableThreads();
  for (const BenchScene* scene : {&kBunny, &kHundredThousand}) {
    const std::string name = scene->name;
    for (const auto& [kind, target] :
         {std::pair{"raster", Target::Raster}, std::pair{"null", Target::Null}}) {
      for (const auto& [label, threads] : {std::pair{"one_thread", 1}, std::pair{"all_threads", all}}) {
        benchmark::RegisterBenchmark((name + "/" + kind + "/" + label).c_str(), BigFrame, scene, target,
                                     threads)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
      }
    }
    benchmark::RegisterBenchmark((name + "/projections_only").c_str(), BigFrameProjections, scene)
        ->Unit(benchmark::kMillisecond);
  }
  for (const auto& [label, threads] : {std::pair{"one_thread", 1}, std::pair{"all_threads", all}}) {
    benchmark::RegisterBenchmark((std::string("BM_Bunny/trace_tick/") + label).c_str(), BigTraceTick, &kBunny,
                                 threads)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_RenderFrame/raster/all_threads", BuiltinParallel, false)->UseRealTime();
  benchmark::RegisterBenchmark("BM_RenderFrame/raster/all_threads_forced", BuiltinParallel, true)
      ->UseRealTime();
  return true;
}();

}  // namespace
}  // namespace wireview
