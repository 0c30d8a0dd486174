// Line drawings: whole frames of meshes with faces, the model in view of the
// start camera, in each hidden mode and with the outline, on one thread and
// on all of them, side by side with the same frame drawn as it is seen
// through (show). Each frame includes its preparation (the faces' hierarchy
// is built once per scene, the outline's silhouettes every frame).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "../tests/support/meshes.hpp"
#include "app/raster/raster_canvas.hpp"
#include "bench_support.hpp"
#include "camera/camera.hpp"
#include "import/assimp_reader.hpp"
#include "import/convert.hpp"
#include "render/frame.hpp"
#include "render/frame_lines.hpp"
#include "render/message_sink.hpp"
#include "render/parallel_frame.hpp"
#include "support/thread_limits.hpp"

namespace wireview {
namespace {

// A model file converted in this process, fitted into the start camera's view
// as the viewer opens it.
std::unique_ptr<SceneTable> Imported(const std::string& path) {
  const ModelReadResult model = ReadModelFile(path);
  SceneReadResult scene = ConvertMeshes(model.meshes, {});
  if (!scene.ok()) {
    std::fprintf(stderr, "bench: %s: %s\n", path.c_str(), scene.error.c_str());
    std::abort();
  }
  return std::make_unique<SceneTable>(std::move(scene.scene->Objects));
}

struct Mesh {
  const char* name;
  std::unique_ptr<SceneTable> (*load)();
};

const Mesh kMeshes[] = {
    {"bunny", [] { return Imported(BUNNY_DATA "/bunny.obj"); }},
    {"hundred_thousand_edges", [] { return testing::HundredThousandEdgesWithFaces(); }},
    {"million_edge_sphere", [] { return Imported(bench::MillionEdgeObj()); }},
};

// The scenes, each loaded once for all its benchmarks.
SceneTable& Loaded(std::size_t mesh) {
  static std::unique_ptr<SceneTable> loaded[std::size(kMeshes)];
  if (!loaded[mesh]) loaded[mesh] = kMeshes[mesh].load();
  return *loaded[mesh];
}

void Frame(benchmark::State& state, std::size_t mesh, DrawingStyle style, Segments segments, int threads) {
  SceneTable& objects = Loaded(mesh);
  CameraState camera;
  SetCameraDefaults(camera);
  RasterCanvas canvas(556, 452);
  SilentMessages messages;
  ParallelFrame parallel(threads);
  SceneLines lines;
  // The first frame builds what the style needs once per scene.
  lines.Prepare(objects, camera, style);
  for (auto _ : state) {
    camera.BasisValid = false;  // a tick with a key held rebuilds the basis
    FrameLines frame_lines = lines.Prepare(objects, camera, style);
    frame_lines.segments = segments;
    if (threads == 1) {
      RenderFrame(objects, camera, canvas, messages, false, frame_lines);
    } else {
      parallel.Render(objects, camera, canvas, messages, false, frame_lines);
    }
    benchmark::DoNotOptimize(canvas.image().constBits());
  }
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["threads"] = threads;
}

// The faces' hierarchy and the outline's faces of every edge, built once for
// a scene.
void Build(benchmark::State& state, std::size_t mesh, bool outline) {
  SceneTable& objects = Loaded(mesh);
  for (auto _ : state) {
    if (outline) {
      EdgeFaces faces(objects, 30.0);
      benchmark::DoNotOptimize(&faces);
    } else {
      Occluders occluders(objects);
      benchmark::DoNotOptimize(&occluders);
    }
  }
}

const bool registered = [] {
  const int all = AvailableThreads();
  struct Style {
    const char* name;
    DrawingStyle style;
    Segments segments;
    bool four_threads;  // measured on four threads as well
  };
  const Style styles[] = {
      {"show", {EdgeMode::All, HiddenMode::Show}, Segments::Fixed, true},
      {"remove", {EdgeMode::All, HiddenMode::Remove}, Segments::Fixed, true},
      {"dash", {EdgeMode::All, HiddenMode::Dash}, Segments::Fixed, false},
      {"outline_show", {EdgeMode::Outline, HiddenMode::Show}, Segments::Fixed, false},
      {"outline_remove", {EdgeMode::Outline, HiddenMode::Remove}, Segments::Fixed, false},
      // Edges of as many segments as their length on the screen needs.
      {"show_adaptive", {EdgeMode::All, HiddenMode::Show}, Segments::Adaptive, true},
      {"remove_adaptive", {EdgeMode::All, HiddenMode::Remove}, Segments::Adaptive, true},
  };
  for (std::size_t mesh = 0; mesh < std::size(kMeshes); ++mesh) {
    const std::string name = std::string("BM_LineDrawing/") + kMeshes[mesh].name;
    for (const Style& style : styles) {
      for (const auto& [label, threads] :
           {std::pair{"one_thread", 1}, std::pair{"four_threads", 4}, std::pair{"all_threads", all}}) {
        if (threads == 4 && !style.four_threads) continue;
        benchmark::RegisterBenchmark((name + "/" + style.name + "/" + label).c_str(), Frame, mesh,
                                     style.style, style.segments, threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
    benchmark::RegisterBenchmark((name + "/build/occluders").c_str(), Build, mesh, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((name + "/build/edge_faces").c_str(), Build, mesh, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace
}  // namespace wireview
