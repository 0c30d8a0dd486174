// The outline on a million-edge mesh: a lat-long sphere of 560 × 600 quads,
// each two triangles, cut into 11 objects of at most 32,767 points (356,400
// points, 1,062,600 links, 672,000 faces). The faces of every link are found
// once (the build); each frame chooses the silhouettes from a new eye, on all
// the processors and on one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "../tests/support/outline_meshes.hpp"
#include "outline/edge_choice.hpp"
#include "scene/scene.hpp"
#include "support/thread_limits.hpp"
#include "support/work_arena.hpp"

namespace wireview {
namespace {

constexpr int kStacks = 560;
constexpr int kSlices = 600;

const SceneTable& MillionEdgeSphere() {
  static const std::unique_ptr<SceneTable> objects = [] {
    auto table = std::make_unique<SceneTable>();
    const int made = testing::AddSphereBands(*table, kStacks, kSlices, 1.0);
    for (int slot = 0; slot < made; ++slot) SlotAt(*table, slot).Pos = Vector{0, 0, 3};
    return table;
  }();
  return *objects;
}

std::size_t Links(const EdgeFaces& faces) {
  std::size_t links = 0;
  for (int slot = 0; slot < kSlotCount; ++slot) links += faces.LinkCount(slot);
  return links;
}

void BM_OutlineBuild(benchmark::State& state) {
  const SceneTable& objects = MillionEdgeSphere();
  WorkArena arena(state.range(0) == 0 ? AvailableThreads() : 1);
  std::size_t links = 0;
  for (auto _ : state) {
    arena.Run([&] {
      const EdgeFaces faces(objects, 30);
      links = Links(faces);
      benchmark::DoNotOptimize(&faces);
    });
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(links));
}
BENCHMARK(BM_OutlineBuild)
    ->ArgName("one_thread")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// One frame's choice, the eye going round the sphere from frame to frame
// (about 3 units from its centre).
void ChooseFrames(benchmark::State& state, EdgeMode mode, int threads) {
  const SceneTable& objects = MillionEdgeSphere();
  const EdgeFaces faces(objects, 30);
  EdgeChoice choice;
  WorkArena arena(threads);
  int frame = 0;
  long drawn = 0;
  for (auto _ : state) {
    const double angle = 0.01 * frame++;
    const Vector eye{3 * std::sin(angle), 0.5, 3 - 3 * std::cos(angle)};
    arena.Run([&] { choice.Choose(faces, objects, eye, mode); });
    if (!choice.all()) drawn += choice.EdgeDrawn(0, 0) ? 1 : 0;
  }
  benchmark::DoNotOptimize(drawn);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Links(faces)));
}

void BM_OutlineChoose(benchmark::State& state) { ChooseFrames(state, EdgeMode::Outline, AvailableThreads()); }
void BM_OutlineChooseOneThread(benchmark::State& state) { ChooseFrames(state, EdgeMode::Outline, 1); }
void BM_FeatureChoose(benchmark::State& state) { ChooseFrames(state, EdgeMode::Feature, AvailableThreads()); }
BENCHMARK(BM_OutlineChoose)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OutlineChooseOneThread)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FeatureChoose)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace wireview
