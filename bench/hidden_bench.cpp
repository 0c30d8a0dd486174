// What the faces hide: building the occluders of the million-edge sphere,
// and the hidden parts of every edge (begun, then its ten pieces) and every
// dot of the sphere and of the two faced tori of 100,000 edges, each seen
// from where a viewer looks at it, on one thread and on all of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "../tests/support/meshes.hpp"
#include "hidden/occluders.hpp"
#include "support/parallel_loop.hpp"
#include "support/thread_limits.hpp"
#include "support/work_arena.hpp"

namespace wireview {
namespace {

struct Edge {
  int slot;
  int j;
  int k;
};

struct HiddenScene {
  std::unique_ptr<SceneTable> objects;
  Vector eye;
  std::vector<Edge> edges;
};

HiddenScene Make(std::unique_ptr<SceneTable> objects, const Vector& eye) {
  HiddenScene scene{std::move(objects), eye, {}};
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const SceneObject& object = (*scene.objects)[static_cast<std::size_t>(slot)];
    if (!object.Visible) continue;
    for (std::size_t j = 0; j < object.Points.size(); ++j) {
      for (const std::int16_t k : object.Points[j].Links.targets()) {
        scene.edges.push_back({slot, static_cast<int>(j), k});
      }
    }
  }
  return scene;
}

// The sphere of radius 1 from three radii away, off its axes.
HiddenScene Sphere() { return Make(testing::MillionEdgeSphere(), {1.5, 1.2, 2.3}); }
// The tori from the start camera, at the origin, about 3 units before them.
HiddenScene Tori() { return Make(testing::HundredThousandEdgesWithFaces(), {0, 0, 0}); }

void BM_OccludersBuild(benchmark::State& state) {
  const auto objects = testing::MillionEdgeSphere();
  for (auto _ : state) {
    const Occluders occluders(*objects);
    benchmark::DoNotOptimize(occluders.empty());
  }
  state.SetItemsProcessed(state.iterations() * 670800);  // faces
}
BENCHMARK(BM_OccludersBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// One edge as a frame takes it: begun, then its ten pieces, their ends
// stepped in float from point j to point k as the frame steps them.
long EdgeWork(OcclusionQuery& query, const OcclusionFrame& frame, const Edge& edge) {
  query.BeginEdge(frame, edge.slot, edge.j, edge.k);
  const SceneObject& object = frame.objects()[static_cast<std::size_t>(edge.slot)];
  const ScenePoint& pj = object.Points[static_cast<std::size_t>(edge.j)];
  const ScenePoint& pk = object.Points[static_cast<std::size_t>(edge.k)];
  LocalPoint a{pj.x, pj.y, pj.z};
  float t = 0.1F;
  long spans = 0;
  for (int pass = 0; pass < 10; ++pass) {
    const auto lerp = [t](float x, float y) {
      return static_cast<float>((static_cast<double>(y) - x) * static_cast<double>(t) + x);
    };
    const LocalPoint b = pass == 9 ? LocalPoint{pk.x, pk.y, pk.z}
                                   : LocalPoint{lerp(pj.x, pk.x), lerp(pj.y, pk.y), lerp(pj.z, pk.z)};
    spans += static_cast<long>(query.HiddenParts(a, b).size());
    a = b;
    t = static_cast<float>(static_cast<double>(t) + 0.1);
  }
  return spans;
}

void HiddenEdges(benchmark::State& state, HiddenScene (*make)(), bool all_threads) {
  const HiddenScene scene = make();
  const Occluders occluders(*scene.objects);
  const std::size_t threads = all_threads ? static_cast<std::size_t>(AvailableThreads()) : 1;
  WorkArena arena(static_cast<int>(threads));
  constexpr std::size_t kBlock = 2048;
  const std::size_t blocks = (scene.edges.size() + kBlock - 1) / kBlock;
  std::vector<OcclusionQuery> queries(blocks);
  std::vector<long> spans(blocks);
  for (auto _ : state) {
    const OcclusionFrame frame(occluders, *scene.objects, scene.eye);
    const auto block = [&](std::size_t b) {
      long sum = 0;
      const std::size_t end = std::min(scene.edges.size(), (b + 1) * kBlock);
      for (std::size_t e = b * kBlock; e < end; ++e) sum += EdgeWork(queries[b], frame, scene.edges[e]);
      spans[b] = sum;
    };
    if (threads == 1) {
      for (std::size_t b = 0; b < blocks; ++b) block(b);
    } else {
      arena.Run([&] { ParallelLoop(blocks, block); });
    }
    benchmark::DoNotOptimize(spans.data());
  }
  long hidden = 0;
  for (const long s : spans) hidden += s;
  state.SetItemsProcessed(state.iterations() * static_cast<long>(scene.edges.size()));
  state.counters["edges"] = static_cast<double>(scene.edges.size());
  state.counters["spans"] = static_cast<double>(hidden);
  state.counters["threads"] = static_cast<double>(threads);
}
BENCHMARK_CAPTURE(HiddenEdges, sphere_one_thread, Sphere, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(HiddenEdges, sphere_all_threads, Sphere, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(HiddenEdges, tori_one_thread, Tori, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(HiddenEdges, tori_all_threads, Tori, true)->Unit(benchmark::kMillisecond)->UseRealTime();

void HiddenDots(benchmark::State& state, HiddenScene (*make)()) {
  const HiddenScene scene = make();
  const Occluders occluders(*scene.objects);
  OcclusionQuery query;
  long hidden = 0;
  long dots = 0;
  for (auto _ : state) {
    const OcclusionFrame frame(occluders, *scene.objects, scene.eye);
    dots = 0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const SceneObject& object = (*scene.objects)[static_cast<std::size_t>(slot)];
      if (!object.Visible) continue;
      for (std::size_t j = 0; j < object.Points.size(); ++j, ++dots) {
        hidden += query.PointHidden(frame, slot, static_cast<int>(j)) ? 1 : 0;
      }
    }
  }
  benchmark::DoNotOptimize(hidden);
  state.SetItemsProcessed(state.iterations() * dots);
}
BENCHMARK_CAPTURE(HiddenDots, sphere, Sphere)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(HiddenDots, tori, Tori)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace wireview
