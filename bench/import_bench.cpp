// Opening the bunny: a whole load per format, as the viewer does it (the
// import child started, its native text read back), against the native file
// read in-process and the import done in-process without the child. The
// child's work is not the benchmark process's CPU time: these are wall-clock
// figures.
#include <benchmark/benchmark.h>

#include <string>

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
    benchmark::DoNotOptimize(scene.table.get());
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
    const ConvertResult scene = ConvertMeshes(model.meshes, {});
    if (!scene.ok()) {
      state.SkipWithError(scene.error.c_str());
      break;
    }
    benchmark::DoNotOptimize(scene.table.get());
  }
}
BENCHMARK(BM_ImportBunnyInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
