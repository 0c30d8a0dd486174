// The angular projection of one point against a plain planar perspective
// projection of the same points.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <vector>

#include "bench_support.hpp"
#include "camera/camera.hpp"
#include "camera/motion.hpp"
#include "render/message_sink.hpp"
#include "render/project.hpp"
#include "render/project_paths.hpp"

namespace wireview {
namespace {

// 1024 points in front of and around the camera (never at it).
std::vector<ScenePoint> PointStream() {
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> around(-3.0F, 3.0F);
  std::uniform_real_distribution<float> ahead(0.5F, 6.0F);
  std::vector<ScenePoint> points(1024);
  for (std::size_t i = 0; i < points.size(); ++i) {
    points[i].x = around(rng);
    points[i].y = around(rng);
    points[i].z = i % 4 == 0 ? around(rng) : ahead(rng);
  }
  return points;
}

CameraState Camera(bool turned) {
  CameraState camera;
  SetCameraDefaults(camera);
  camera.CamPos = {0.2, 0.3, -0.5};
  if (turned) {
    KeyFlags keys;
    keys.HeldRight = keys.HeldDown = keys.HeldPeriod = true;
    for (int i = 0; i < 7; ++i) ApplyMotion(camera, keys);
  }
  checkNok(camera);
  return camera;
}

void BM_ProjectPoint(benchmark::State& state, bool turned) {
  CameraState camera = Camera(turned);
  const std::vector<ScenePoint> points = PointStream();
  const SceneObject object;
  SilentMessages messages;
  ViewAngles result;
  double sink = 0;
  for (auto _ : state) {
    for (const ScenePoint& p : points) {
      ProjectPoint(camera, object, p, messages, result);
      sink += result.V + result.H;
    }
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(points.size()));
}
BENCHMARK_CAPTURE(BM_ProjectPoint, start, false);
BENCHMARK_CAPTURE(BM_ProjectPoint, turned, true);

// The batch form over the same points, by each path: the AVX2 path is what
// the frames take on this machine unless the run forces the scalar path
// (WIREVIEW_PROJECTION=scalar); `one_by_one` is the scalar path.
// `block` points are handed over at a time (0: all 1024 at once; 10: as a
// frame's ten segment ends of an edge).
void BM_ProjectPoints(benchmark::State& state, bool turned, ProjectionPath path, std::size_t block) {
  if (path == ProjectionPath::Avx2 && !Avx2Usable()) {
    state.SkipWithError("no AVX2 on this machine");
    return;
  }
  CameraState camera = Camera(turned);
  const std::vector<ScenePoint> points = PointStream();
  const SceneObject object;
  SilentMessages messages;
  std::vector<ViewAngles> results(points.size());
  const std::span<const ScenePoint> all(points);
  const std::size_t step = block == 0 ? points.size() : block;
  double sink = 0;
  for (auto _ : state) {
    for (std::size_t first = 0; first < points.size(); first += step) {
      const std::size_t count = std::min(step, points.size() - first);
      ProjectPointsBy(path, camera, object, all.subspan(first, count), messages,
                      std::span<ViewAngles>(results).subspan(first, count));
    }
    for (const ViewAngles& r : results) sink += r.V + r.H;
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(points.size()));
}
BENCHMARK_CAPTURE(BM_ProjectPoints, start, false, ProjectionPath::Avx2, 0);
BENCHMARK_CAPTURE(BM_ProjectPoints, turned, true, ProjectionPath::Avx2, 0);
BENCHMARK_CAPTURE(BM_ProjectPoints, start_in_tens, false, ProjectionPath::Avx2, 10);
BENCHMARK_CAPTURE(BM_ProjectPoints, start_one_by_one, false, ProjectionPath::Scalar, 0);
BENCHMARK_CAPTURE(BM_ProjectPoints, turned_one_by_one, true, ProjectionPath::Scalar, 0);

// The in-binary baseline: d = p − camera; x = d·n2 / d·l, y = d·n / d·l,
// scaled to the area and converted to whole pixels.
void BM_PlanarProjection(benchmark::State& state, bool turned) {
  const CameraState camera = Camera(turned);
  const std::vector<ScenePoint> points = PointStream();
  const double half_width = 278;
  const double half_height = 226;
  long sink = 0;
  for (auto _ : state) {
    for (const ScenePoint& p : points) {
      const double dx = static_cast<double>(p.x) - camera.CamPos.x;
      const double dy = static_cast<double>(p.y) - camera.CamPos.y;
      const double dz = static_cast<double>(p.z) - camera.CamPos.z;
      const double depth = dx * camera.l.x + dy * camera.l.y + dz * camera.l.z;
      const double x = (dx * camera.n2.x + dy * camera.n2.y + dz * camera.n2.z) / depth;
      const double y = (dx * camera.n.x + dy * camera.n.y + dz * camera.n.z) / depth;
      sink += static_cast<long>(std::lrint(x * half_width + half_width)) +
              static_cast<long>(std::lrint(half_height - y * half_height));
    }
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(points.size()));
}
BENCHMARK_CAPTURE(BM_PlanarProjection, start, false);
BENCHMARK_CAPTURE(BM_PlanarProjection, turned, true);

}  // namespace
}  // namespace wireview
