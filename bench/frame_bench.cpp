// Whole frames of the built-in scene, the raster surface on its own, and a
// whole headless tick.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "app/headless/trace_surface.hpp"
#include "app/raster/raster_canvas.hpp"
#include "app/viewer.hpp"
#include "bench_support.hpp"
#include "camera/camera.hpp"
#include "render/frame.hpp"
#include "render/message_sink.hpp"
#include "render/project.hpp"
#include "scene/builtin.hpp"

namespace wireview {

long bench::Replay(const std::vector<Primitive>& calls, Canvas& canvas) {
  long drawn = 0;
  for (const Primitive& p : calls) {
    switch (p.kind) {
      case Primitive::Kind::Clear: canvas.Clear(); break;
      case Primitive::Kind::Width: canvas.SetDrawWidth(p.width); break;
      case Primitive::Kind::Point:
        canvas.PlotPoint(p.x1, p.y1, p.colour);
        ++drawn;
        break;
      case Primitive::Kind::Line:
        canvas.DrawLine(p.x1, p.y1, p.x2, p.y2, p.colour);
        ++drawn;
        break;
      case Primitive::Kind::Print: canvas.PrintLine(p.text); break;
    }
  }
  return drawn;
}

namespace {

// The view from in front of the table, with most of the scene on the area.
struct Scene {
  Scene() {
    BuildScene(*objects);
    SetCameraDefaults(camera);
    camera.CamPos = {0.5, 0.6, -2.5};
  }
  std::unique_ptr<SceneTable> objects = std::make_unique<SceneTable>();
  CameraState camera;
};

// 78 point projections and 1310 segment-end projections per frame.
constexpr long kFrameProjections = 78 + 1310;

void BM_RenderFrameNull(benchmark::State& state) {
  Scene scene;
  bench::NullCanvas canvas;
  SilentMessages messages;
  for (auto _ : state) {
    scene.camera.BasisValid = false;  // a tick with a key held rebuilds the basis
    RenderFrame(*scene.objects, scene.camera, canvas, messages, true);
  }
  benchmark::DoNotOptimize(canvas.sink());
  state.SetItemsProcessed(state.iterations() * kFrameProjections);
}
BENCHMARK(BM_RenderFrameNull)->Name("BM_RenderFrame/null");

// A camera typed far out: most statements of every projection fail.
void BM_RenderFrameFarCamera(benchmark::State& state) {
  Scene scene;
  scene.camera.CamPos = {1e300, -1e200, 1e300};
  bench::NullCanvas canvas;
  SilentMessages messages;
  for (auto _ : state) {
    scene.camera.BasisValid = false;
    RenderFrame(*scene.objects, scene.camera, canvas, messages, true);
  }
  benchmark::DoNotOptimize(canvas.sink());
  state.SetItemsProcessed(state.iterations() * kFrameProjections);
}
BENCHMARK(BM_RenderFrameFarCamera)->Name("BM_RenderFrame/far_camera");

void BM_RenderFrameRaster(benchmark::State& state) {
  Scene scene;
  RasterCanvas canvas(556, 452);
  SilentMessages messages;
  for (auto _ : state) {
    scene.camera.BasisValid = false;
    RenderFrame(*scene.objects, scene.camera, canvas, messages, true);
    benchmark::DoNotOptimize(canvas.image().constBits());
  }
  state.SetItemsProcessed(state.iterations() * kFrameProjections);
}
BENCHMARK(BM_RenderFrameRaster)->Name("BM_RenderFrame/raster");

// The projections of one frame alone: the same points and segment ends, worked
// out beforehand as the frame does.
void BM_FrameProjectionsOnly(benchmark::State& state) {
  Scene scene;
  struct Input {
    const SceneObject* object;
    ScenePoint point;
  };
  std::vector<Input> inputs;
  for (int i = kSlotCount - 1; i >= 0; --i) {
    const SceneObject& object = (*scene.objects)[static_cast<std::size_t>(i)];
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
    scene.camera.BasisValid = false;
    for (const Input& in : inputs) {
      ProjectPoint(scene.camera, *in.object, in.point, messages, result);
      sink += result.V + result.H;
    }
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(inputs.size()));
}
BENCHMARK(BM_FrameProjectionsOnly);

// The raster surface alone: one frame's dots and segments replayed onto it.
void BM_RasterReplay(benchmark::State& state) {
  Scene scene;
  bench::RecordingCanvas recorder;
  SilentMessages messages;
  RenderFrame(*scene.objects, scene.camera, recorder, messages, true);
  RasterCanvas canvas(556, 452);
  long drawn = 0;
  for (auto _ : state) {
    drawn += bench::Replay(recorder.calls, canvas);
    benchmark::DoNotOptimize(canvas.image().constBits());
  }
  state.SetItemsProcessed(drawn);
  // seconds per dot or segment
  state.counters["per_primitive"] = benchmark::Counter(
      static_cast<double>(drawn), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RasterReplay);

// One whole headless tick with W held: motion, labels, frame, all traced.
void BM_HeadlessTickW(benchmark::State& state) {
  OutputFile sink;
  if (sink.Open("/dev/null") != 0) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  {
    TraceWriter trace(sink);
    TraceSurface surface(trace, nullptr, 556, 452);
    Viewer viewer(surface, surface);
    viewer.Load();
    viewer.KeyDown(87);
    for (auto _ : state) {
      viewer.camera().CamPos = {0.5, 0.6, -2.5};  // keep the view representative
      viewer.Tick();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeadlessTickW);

}  // namespace
}  // namespace wireview
