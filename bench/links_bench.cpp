// The link scan: an object of n points with 2n links, every link visited in
// order, against a bare read of the same stored targets.
#include <benchmark/benchmark.h>

#include <memory>

#include "scene/scene.hpp"

namespace wireview {
namespace {

std::unique_ptr<SceneTable> LinkedObject(int n) {
  auto objects = std::make_unique<SceneTable>();
  AllocPoints(*objects, 0, n - 1);
  for (int p = 0; p < n; ++p) {
    LinkPoints(*objects, 0, p, (p + 1) % n);
    LinkPoints(*objects, 0, p, (p * 7 + 3) % n);
  }
  return objects;
}

void BM_LinkScan(benchmark::State& state) {
  const auto objects = LinkedObject(static_cast<int>(state.range(0)));
  const PointArray& points = (*objects)[0].Points;
  long sink = 0;
  for (auto _ : state) {
    for (std::size_t j = 0; j < points.size(); ++j) {
      points[j].Links.ForEachSet([&](std::int16_t k) { sink += k; });
    }
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * 2 * state.range(0));  // links visited
}
BENCHMARK(BM_LinkScan)->Arg(64)->Arg(1024)->Arg(8192);

void BM_BareTargetScan(benchmark::State& state) {
  const auto objects = LinkedObject(static_cast<int>(state.range(0)));
  const PointArray& points = (*objects)[0].Points;
  long sink = 0;
  for (auto _ : state) {
    for (std::size_t j = 0; j < points.size(); ++j) {
      for (const std::int16_t k : points[j].Links.targets()) sink += k;
    }
    benchmark::DoNotOptimize(sink);
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * 2 * state.range(0));  // links visited
}
BENCHMARK(BM_BareTargetScan)->Arg(64)->Arg(1024)->Arg(8192);

}  // namespace
}  // namespace wireview
