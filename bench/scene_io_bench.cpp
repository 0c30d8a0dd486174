// The scene's two forms over a table of an import's size: 11 objects of
// 30,625 points, 336,875 points and 1,010,625 links in all, written to memory
// and read back, as native text and as the binary payload the import child
// sends; and the same with the tori's surfaces as faces, two triangles a
// quad, 673,750 in all (the `faces` cases). The writes go to a sink that only
// counts; a read's table is freed outside the measured time.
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

std::unique_ptr<Scene> ImportSizedScene(bool faces) {
  auto scene = std::make_unique<Scene>();
  testing::TorusShape shape;
  shape.rings = 175;
  shape.sides = 175;
  // The torus's points, ring by ring.
  const auto index = [&](int ring, int side) {
    return ring % shape.rings * shape.sides + side % shape.sides;
  };
  for (int slot = 0; slot < 11; ++slot) {
    testing::AddTorus(scene->Objects, slot, shape);
    if (!faces) continue;
    for (int i = 0; i < shape.rings; ++i) {
      for (int j = 0; j < shape.sides; ++j) {
        AddFace(scene->Objects, slot, index(i, j), index(i + 1, j), index(i + 1, j + 1));
        AddFace(scene->Objects, slot, index(i, j), index(i + 1, j + 1), index(i, j + 1));
      }
    }
  }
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

void WriteBinary(const Scene& scene, std::ostream& out) { WriteSceneBinary(scene, out); }
using Reader = SceneReadResult (*)(std::istream&, const SceneReadProgress&, const SceneReadLimits&);

void BM_SceneWrite(benchmark::State& state, Writer write, bool faces) {
  const auto objects = ImportSizedScene(faces);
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

void BM_SceneRead(benchmark::State& state, Writer write, Reader read, bool faces) {
  const auto objects = ImportSizedScene(faces);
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

BENCHMARK_CAPTURE(BM_SceneWrite, binary, WriteBinary, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneWrite, text, WriteSceneText, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneRead, binary, WriteBinary, ReadSceneBinary, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneRead, text, WriteSceneText, ReadSceneText, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneWrite, binary_faces, WriteBinary, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneWrite, text_faces, WriteSceneText, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneRead, binary_faces, WriteBinary, ReadSceneBinary, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneRead, text_faces, WriteSceneText, ReadSceneText, true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wireview
