#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/raster/raster_canvas.hpp"
#include "render/canvas.hpp"
#include "scene/scene.hpp"

namespace wireview::bench {

// Accepts every call and keeps almost nothing, so that a frame's own work is
// what is measured.
class NullCanvas final : public Canvas {
 public:
  explicit NullCanvas(float width = 556, float height = 452) : bounds_{0, 0, width, height} {}
  void Clear() override { ++calls_; }
  void SetDrawWidth(std::int16_t) override { ++calls_; }
  void PlotPoint(float x, float y, Colour c) override { sink_ += x + y + static_cast<float>(c); }
  void DrawLine(float x1, float, float x2, float, Colour) override { sink_ += x1 + x2; }
  void PrintLine(std::string_view text) override { sink_ += static_cast<float>(text.size()); }
  AreaBounds Bounds() const override { return bounds_; }
  float sink() const { return sink_ + static_cast<float>(calls_); }

 private:
  AreaBounds bounds_;
  float sink_ = 0;
  long calls_ = 0;
};

// One recorded drawing call of a frame, for replaying onto a canvas.
struct Primitive {
  enum class Kind { Clear, Width, Point, Line, Print } kind = Kind::Clear;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  Colour colour = 0;
  std::int16_t width = 0;
  std::string text;
};

// Records the drawing calls of a frame.
class RecordingCanvas final : public Canvas {
 public:
  void Clear() override { Add(Primitive::Kind::Clear); }
  void SetDrawWidth(std::int16_t w) override { Add(Primitive::Kind::Width).width = w; }
  void PlotPoint(float x, float y, Colour c) override {
    Primitive& p = Add(Primitive::Kind::Point);
    p.x1 = x;
    p.y1 = y;
    p.colour = c;
  }
  void DrawLine(float x1, float y1, float x2, float y2, Colour c) override {
    Primitive& p = Add(Primitive::Kind::Line);
    p.x1 = x1;
    p.y1 = y1;
    p.x2 = x2;
    p.y2 = y2;
    p.colour = c;
  }
  void PrintLine(std::string_view text) override { Add(Primitive::Kind::Print).text = std::string(text); }
  AreaBounds Bounds() const override { return {0, 0, 556, 452}; }

  std::vector<Primitive> calls;

 private:
  Primitive& Add(Primitive::Kind kind) {
    calls.emplace_back();
    calls.back().kind = kind;
    return calls.back();
  }
};

// Where a benchmark's scene comes from. The big-frame benchmarks take their
// scenes through one of these, so that a scene file can take the place of a
// generated mesh by changing the source alone.
using SceneSource = std::function<std::unique_ptr<SceneTable>()>;

// Replays recorded calls onto `canvas`; returns the number of dots and lines.
long Replay(const std::vector<Primitive>& calls, Canvas& canvas);

// A UV sphere of 580 rings of 580 points (335,822 points, 671,640
// triangles, 1,007,460 edges) as an OBJ file of 25 MB in the build folder,
// written the first time it is asked for; its path.
std::string MillionEdgeObj();

}  // namespace wireview::bench
