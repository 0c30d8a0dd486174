// The scene's two forms over a table of an import's size: 11 objects of
// 30,625 points, 336,875 points and 1,010,625 links in all, written to memory
// and read back, as native text and as the binary payload the import child
// sends. The writes go to a sink that only counts; a read's table is freed
// outside the measured time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>

#include "../tests/support/meshes.hpp"
#include "scene/io/scene_binary.hpp"
#include "scene/io/scene_text.hpp"

namespace wireview {
namespace {

std::unique_ptr<Scene> ImportSizedScene() {
  auto scene = std::make_unique<Scene>();
  testing::TorusShape shape;
  shape.rings = 175;
  shape.sides = 175;
  for (int slot = 0; slot < 11; ++slot) testing::AddTorus(scene->Objects, slot, shape);
  return scene;
}

// Counts what it is given and keeps none of it, so that the writer's own
// work is what is measured, not the growth of a string.
class CountingBuffer final : public std::streambuf {
 public:
  std::size_t bytes() const { return bytes_; }

 protected:
  std::streamsize xsputn(const char*, std::streamsize count) override {
    bytes_ += static_cast<std::size_t>(count);
    return count;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) ++bytes_;
    return traits_type::not_eof(c);
  }

 private:
  std::size_t bytes_ = 0;
};

using Writer = void (*)(const Scene&, std::ostream&);

void WriteBinary(const Scene& scene, std::ostream& out) { WriteSceneBinary(scene.Objects, out); }
using Reader = SceneReadResult (*)(std::istream&, const SceneReadProgress&, const SceneReadLimits&);

void BM_SceneWrite(benchmark::State& state, Writer write) {
  const auto objects = ImportSizedScene();
  std::size_t bytes = 0;
  for (auto _ : state) {
    CountingBuffer sink;
    std::ostream out(&sink);
    write(*objects, out);
    bytes = sink.bytes();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_SceneRead(benchmark::State& state, Writer write, Reader read) {
  const auto objects = ImportSizedScene();
  std::ostringstream out;
  write(*objects, out);
  const std::string bytes = out.str();
  for (auto _ : state) {
    std::istringstream in(bytes);
    SceneReadResult result = read(in, {}, {});
    if (!result.ok()) {
      std::fprintf(stderr, "bench: the written scene does not read: %s\n", result.error.c_str());
      std::abort();
    }
    benchmark::DoNotOptimize(result.scene.get());
    state.PauseTiming();  // freeing the table is not reading it
    result.scene.reset();
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

BENCHMARK_CAPTURE(BM_SceneWrite, binary, WriteBinary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneWrite, text, WriteSceneText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneRead, binary, WriteBinary, ReadSceneBinary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneRead, text, WriteSceneText, ReadSceneText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wireview
