// A hidden-line frame's blocks on the canvases: the same 96 000 one-pixel
// lines of a 556 x 452 picture as whole lines, as lines at float ends and
// as dashed lines, drawn by the raster canvas in its bands and formatted by
// the trace on the blocks' threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "app/headless/trace_surface.hpp"
#include "app/raster/raster_canvas.hpp"
#include "render/frame_commands.hpp"

namespace wireview {
namespace {

enum class Lines { Whole, Fractional, Dashed };

constexpr int kBlocks = 96;
constexpr int kLinesPerBlock = 1000;

// Short segments all over the picture, a width command before each, as the
// frame writes them.
std::vector<FrameBlock> MakeBlocks(Lines lines) {
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> x(0.0F, 556.0F);
  std::uniform_real_distribution<float> y(0.0F, 452.0F);
  std::uniform_real_distribution<float> step(-12.0F, 12.0F);
  std::vector<FrameBlock> blocks(kBlocks);
  for (FrameBlock& block : blocks) {
    for (int i = 0; i < kLinesPerBlock; ++i) {
      float x1 = x(rng);
      float y1 = y(rng);
      float x2 = x1 + step(rng);
      float y2 = y1 + step(rng);
      if (lines == Lines::Whole) {
        x1 = std::round(x1);
        y1 = std::round(y1);
        x2 = std::round(x2);
        y2 = std::round(y2);
      }
      const auto colour = static_cast<Colour>(rng() & 0xFFFFFFU);
      block.commands.push_back(FrameCommand::Make(FrameCommand::Kind::Width, 0, 1));
      if (lines == Lines::Dashed) {
        AppendDashedLine(block, x1, y1, x2, y2, colour, static_cast<float>(i % 7));
      } else {
        AppendLine(block, x1, y1, x2, y2, colour);
      }
    }
  }
  return blocks;
}

void BM_RasterBlocks(benchmark::State& state, Lines lines) {
  const std::vector<FrameBlock> blocks = MakeBlocks(lines);
  RasterCanvas canvas(556, 452);
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    canvas.Clear();
    canvas.BeginBatch(threads);
    canvas.BeginFrameBlocks(blocks.size());
    // (on the frame's threads in a frame; here one after another)
    for (std::size_t b = 0; b < blocks.size(); ++b) canvas.PrepareFrameBlock(b, blocks[b]);
    canvas.DrawFrameBlocks(blocks);
    canvas.EndBatch();
    benchmark::DoNotOptimize(canvas.image().constBits());
  }
  state.SetItemsProcessed(state.iterations() * kBlocks * kLinesPerBlock);
}
BENCHMARK_CAPTURE(BM_RasterBlocks, whole, Lines::Whole)->Arg(1)->Arg(8)->UseRealTime();
BENCHMARK_CAPTURE(BM_RasterBlocks, fractional, Lines::Fractional)->Arg(1)->Arg(8)->UseRealTime();
BENCHMARK_CAPTURE(BM_RasterBlocks, dashed, Lines::Dashed)->Arg(1)->Arg(8)->UseRealTime();

void BM_TraceBlocks(benchmark::State& state, Lines lines) {
  const std::vector<FrameBlock> blocks = MakeBlocks(lines);
  OutputFile sink;
  if (sink.Open("/dev/null") != 0) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  TraceWriter trace(sink);
  TraceSurface surface(trace, nullptr, 556, 452);
  for (auto _ : state) {
    surface.BeginFrameBlocks(blocks.size());
    for (std::size_t b = 0; b < blocks.size(); ++b) surface.PrepareFrameBlock(b, blocks[b]);
    surface.DrawFrameBlocks(blocks);
  }
  trace.Flush();
  state.SetItemsProcessed(state.iterations() * kBlocks * kLinesPerBlock);
}
BENCHMARK_CAPTURE(BM_TraceBlocks, whole, Lines::Whole);
BENCHMARK_CAPTURE(BM_TraceBlocks, fractional, Lines::Fractional);
BENCHMARK_CAPTURE(BM_TraceBlocks, dashed, Lines::Dashed);

}  // namespace
}  // namespace wireview
