// Opening the bunny: a whole load per format, as the viewer does it (the
// import child started, its native text read back), against the native file
// read in-process and the import done in-process without the child; and a
// million-edge OBJ converted by the whole program against the import
// library's own raw read of it. The child's work is not the benchmark
// process's CPU time: these are wall-clock figures.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "import/assimp_reader.hpp"
#include "import/open_scene.hpp"

namespace {

using namespace wireview;

void BM_OpenBunny(benchmark::State& state, const std::string& path) {
  ChildSettings child;
  child.program = WIREVIEW_BINARY;
  for (auto _ : state) {
    const SceneReadResult scene = OpenScene(path, {}, {}, nullptr, child);
    if (!scene.ok()) {
      state.SkipWithError(scene.error.c_str());
      break;
    }
    benchmark::DoNotOptimize(scene.scene.get());
  }
}

#define WIREVIEW_BUNNY(name, file) \
  BENCHMARK_CAPTURE(BM_OpenBunny, name, std::string(file))->Unit(benchmark::kMillisecond)->UseRealTime()

WIREVIEW_BUNNY(native, BUNNY_DATA "/bunny.wvs");
WIREVIEW_BUNNY(obj, BUNNY_DATA "/bunny.obj");
WIREVIEW_BUNNY(off, BUNNY_DATA "/bunny.off");
WIREVIEW_BUNNY(ply_text, BUNNY_FORMATS "/bunny-ply.ply");
WIREVIEW_BUNNY(ply_binary, BUNNY_FORMATS "/bunny-plyb.ply");
WIREVIEW_BUNNY(stl_text, BUNNY_FORMATS "/bunny-stl.stl");
WIREVIEW_BUNNY(stl_binary, BUNNY_FORMATS "/bunny-stlb.stl");
WIREVIEW_BUNNY(gltf, BUNNY_FORMATS "/bunny-gltf2.gltf");
WIREVIEW_BUNNY(glb, BUNNY_FORMATS "/bunny-glb2.glb");
WIREVIEW_BUNNY(collada, BUNNY_FORMATS "/bunny-collada.dae");
WIREVIEW_BUNNY(3ds, BUNNY_FORMATS "/bunny-3ds.3ds");
WIREVIEW_BUNNY(x, BUNNY_FORMATS "/bunny-x.x");
WIREVIEW_BUNNY(fbx_text, BUNNY_FORMATS "/bunny-fbxa.fbx");
WIREVIEW_BUNNY(3mf, BUNNY_FORMATS "/bunny-3mf.3mf");
WIREVIEW_BUNNY(x3d, BUNNY_FORMATS "/bunny-x3d.x3d");

// The same OBJ read and converted in this process: what the child costs is
// the difference to BM_OpenBunny/obj.
void BM_ImportBunnyInProcess(benchmark::State& state) {
  for (auto _ : state) {
    const ModelReadResult model = ReadModelFile(BUNNY_DATA "/bunny.obj");
    const SceneReadResult scene = ConvertMeshes(model.meshes, {});
    if (!scene.ok()) {
      state.SkipWithError(scene.error.c_str());
      break;
    }
    benchmark::DoNotOptimize(scene.scene.get());
  }
}
BENCHMARK(BM_ImportBunnyInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs a program to its end, its output thrown away; false if it fails.
bool RunToEnd(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_MillionEdgeObj(benchmark::State& state, bool viewer) {
  const std::string obj = bench::MillionEdgeObj();
  const std::vector<std::string> command =
      viewer ? std::vector<std::string>{WIREVIEW_BINARY, "--scene", obj, "--write-scene", "/dev/null"}
             : std::vector<std::string>{ASSIMP_TOOL, "info", obj, "-r"};
  for (auto _ : state) {
    if (!RunToEnd(command)) {
      state.SkipWithError(("failed: " + command[0]).c_str());
      break;
    }
  }
}
// The whole program: the import child started, the file read and converted,
// the scene sent back and written out as native text.
BENCHMARK_CAPTURE(BM_MillionEdgeObj, viewer, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
// The library's tool reading the same file without any post-processing.
BENCHMARK_CAPTURE(BM_MillionEdgeObj, library_raw, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The SVG of the million-edge sphere as the whole program makes it: the
// import, two ticks and the picture drawn again into the file, with hidden
// lines shown or removed; the file's size is a counter.
void BM_MillionEdgeSvg(benchmark::State& state, const char* hidden) {
  const std::string obj = bench::MillionEdgeObj();
  const std::filesystem::path data(BENCH_DATA);
  const std::string script = (data / "two-ticks.script").string();
  std::ofstream(script) << "tick 2\n";
  const std::string svg = (data / (std::string("sphere-") + hidden + ".svg")).string();
  const std::vector<std::string> command{WIREVIEW_BINARY, "--headless", "--scene",  obj,
                                         "--hidden",      hidden,       "--script", script,
                                         "--trace",       "/dev/null",  "--svg",    svg};
  for (auto _ : state) {
    if (!RunToEnd(command)) {
      state.SkipWithError(("failed: " + command[0]).c_str());
      break;
    }
  }
  state.counters["svg_bytes"] = static_cast<double>(std::filesystem::file_size(svg));
  std::filesystem::remove(svg);
}
BENCHMARK_CAPTURE(BM_MillionEdgeSvg, show, "show")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_MillionEdgeSvg, remove, "remove")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The one-line picture and the thumbnail of the million-edge sphere as the
// whole program makes them: the import, one frame on every processor with
// hidden lines removed, the PNG written. The file's size is a counter.
void BM_MillionEdgePicture(benchmark::State& state, bool thumbnail) {
  const std::string obj = bench::MillionEdgeObj();
  const std::filesystem::path data(BENCH_DATA);
  const std::string png = (data / (thumbnail ? "sphere-thumbnail.png" : "sphere-output.png")).string();
  const std::vector<std::string> command =
      thumbnail ? std::vector<std::string>{WIREVIEW_BINARY, "--thumbnail", obj, png, "256"}
                : std::vector<std::string>{WIREVIEW_BINARY, "--output", png, obj};
  for (auto _ : state) {
    if (!RunToEnd(command)) {
      state.SkipWithError(("failed: " + command[0]).c_str());
      break;
    }
  }
  if (std::filesystem::exists(png)) {
    state.counters["png_bytes"] = static_cast<double>(std::filesystem::file_size(png));
    std::filesystem::remove(png);
  }
}
BENCHMARK_CAPTURE(BM_MillionEdgePicture, output, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_MillionEdgePicture, thumbnail, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

namespace wireview::bench {

std::string MillionEdgeObj() {
  const std::filesystem::path path = std::filesystem::path(BENCH_DATA) / "sphere-1m-edges.obj";
  if (std::filesystem::exists(path)) return path.string();
  std::filesystem::create_directories(path.parent_path());
  const std::string partial = path.string() + ".part";
  {
    std::ofstream obj(partial);
    constexpr int kRings = 580;
    constexpr int kSides = 580;
    const double pi = std::acos(-1.0);
    char line[128];
    obj << "v 0 1 0\n";
    for (int i = 1; i < kRings; ++i) {
      const double t = pi * i / kRings;
      for (int j = 0; j < kSides; ++j) {
        const double p = 2 * pi * j / kSides;
        std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", std::sin(t) * std::cos(p), std::cos(t),
                      std::sin(t) * std::sin(p));
        obj << line;
      }
    }
    obj << "v 0 -1 0\n";
    const auto at = [](int ring, int side) { return 2 + (ring - 1) * kSides + side % kSides; };
    for (int j = 0; j < kSides; ++j) obj << "f 1 " << at(1, j + 1) << ' ' << at(1, j) << '\n';
    for (int i = 1; i + 1 < kRings; ++i) {
      for (int j = 0; j < kSides; ++j) {
        obj << "f " << at(i, j) << ' ' << at(i, j + 1) << ' ' << at(i + 1, j + 1) << '\n';
        obj << "f " << at(i, j) << ' ' << at(i + 1, j + 1) << ' ' << at(i + 1, j) << '\n';
      }
    }
    const int last = 2 + (kRings - 1) * kSides;
    for (int j = 0; j < kSides; ++j)
      obj << "f " << last << ' ' << at(kRings - 1, j) << ' ' << at(kRings - 1, j + 1) << '\n';
  }
  std::filesystem::rename(partial, path);
  return path.string();
}

}  // namespace wireview::bench
