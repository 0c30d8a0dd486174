// The cost of one whole frame of the built-in scene.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/surface.hpp"
#include "camera/camera.hpp"
#include "render/frame.hpp"
#include "scene/builtin.hpp"

namespace wireview {
namespace {

// Accepts every call and keeps nothing, so the frame's own work is measured.
class NullSurface final : public Surface {
 public:
  void Clear() override {}
  void SetDrawWidth(std::int16_t) override {}
  void PlotPoint(float x, float y, Colour c) override { sink_ += x + y + static_cast<float>(c); }
  void DrawLine(float x1, float, float x2, float, Colour) override { sink_ += x1 + x2; }
  void PrintLine(std::string_view text) override { sink_ += static_cast<float>(text.size()); }
  AreaBounds Bounds() const override { return {0, 0, 556, 452}; }
  void SetLabelText(StatusLabel, std::string_view) override {}
  bool LabelsChecked() const override { return true; }
  std::string InputBox(std::string_view, std::string_view) override { return {}; }
  void ShowMessage(std::string_view, int, std::string_view) override {}
  float sink() const { return sink_; }

 private:
  float sink_ = 0;
};

void BM_RenderFrameNullSurface(benchmark::State& state) {
  auto objects = std::make_unique<SceneTable>();
  BuildScene(*objects);
  CameraState camera;
  SetCameraDefaults(camera);
  camera.CamPos = {0.5, 0.6, -2.5};
  NullSurface surface;
  for (auto _ : state) {
    camera.BasisValid = false;  // a tick with a key held rebuilds the basis
    RenderFrame(*objects, camera, surface);
  }
  benchmark::DoNotOptimize(surface.sink());
  // 78 point projections and 1310 segment projections per frame
  state.SetItemsProcessed(state.iterations() * (78 + 1310));
}
BENCHMARK(BM_RenderFrameNullSurface);

}  // namespace
}  // namespace wireview
