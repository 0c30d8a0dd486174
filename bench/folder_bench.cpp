// A press of PageDown in a folder of 5,000 model files: stepping by reading
// the folder (the listing of StepInFolder and the place of PlaceInFolder, as
// each press once did) against a step through a listing held, as the window
// takes it now (FolderBrowser).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/folder_files.hpp"

namespace wireview {
namespace {

constexpr int kFiles = 5000;

// The folder, written once per run of the benchmarks.
std::filesystem::path BigFolder() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path path = std::filesystem::path(BENCH_DATA) / "folder-5000";
    std::filesystem::create_directories(path);
    for (int i = 0; i < kFiles; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "m%04d.obj", i);
      if (!std::filesystem::exists(path / name)) std::ofstream(path / name) << "";
    }
    return path;
  }();
  return folder;
}

void BM_PageDownListingTheFolder(benchmark::State& state) {
  std::string at = (BigFolder() / "m0000.obj").string();
  for (auto _ : state) {
    const auto next = StepInFolder(at, 1);
    const auto place = PlaceInFolder(next->path);
    benchmark::DoNotOptimize(place);
    at = next->path;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PageDownListingTheFolder)->Unit(benchmark::kMillisecond);

void BM_PageDownInTheListingHeld(benchmark::State& state) {
  FolderListing listing;
  listing.folder = BigFolder().string();
  listing.readable = true;
  listing.names = *ModelFilesIn(listing.folder);
  std::string at = (BigFolder() / "m0000.obj").string();
  for (auto _ : state) {
    const auto next = StepInListing(listing, at, 1);
    const auto place = PlaceInListing(listing, next->path);
    benchmark::DoNotOptimize(place);
    at = next->path;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PageDownInTheListingHeld)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wireview
