// A drawing of the kind a hidden-line frame makes, the same calls on the
// raster canvas and on the vector canvas: boxes whose edges are cut at
// fractional places into visible lines and dashed hidden lines, each dashed
// piece at the length of its edge before it, dots, and a field of dashed
// lines. Writes DIR/dashed.png
// and the SVGs DIR/dashed.svg and DIR/dashed-layered.svg, for svg_check.sh
// to compare as it compares the program's --png and --svg.
// Usage: svg_dashed_drawing DIR
#include <QGuiApplication>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "app/raster/png_output.hpp"
#include "app/raster/raster_canvas.hpp"
#include "app/svg/svg_canvas.hpp"

namespace {

using wireview::Canvas;
using wireview::Colour;

constexpr int kWidth = 480;
constexpr int kHeight = 600;

void Draw(Canvas& canvas) {
  std::mt19937 rng(2027);
  std::uniform_real_distribution<float> unit(0.0F, 1.0F);
  canvas.Clear();
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 5; ++col) {
      // A box seen from a corner: the front face, the back face shifted up
      // and right, and the four edges between them.
      const float x = 20.0F + static_cast<float>(col) * 92.0F + unit(rng) * 3.0F;
      const float y = 40.0F + static_cast<float>(row) * 82.0F + unit(rng) * 3.0F;
      const float size = 46.0F + unit(rng) * 10.0F;
      const float dx = 17.3F + unit(rng) * 5.0F;
      const float dy = -13.7F - unit(rng) * 5.0F;
      const float front[4][2] = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
      const Colour colour = static_cast<Colour>(rng() & 0x7F7F7FU);
      canvas.SetDrawWidth(1);
      for (int e = 0; e < 12; ++e) {
        const int a = e % 4;
        const int b = (a + 1) % 4;
        float x1 = front[a][0];
        float y1 = front[a][1];
        float x2 = front[b][0];
        float y2 = front[b][1];
        if (e >= 4 && e < 8) {  // the back face
          x1 += dx;
          y1 += dy;
          x2 += dx;
          y2 += dy;
        } else if (e >= 8) {  // from the front to the back
          x2 = x1 + dx;
          y2 = y1 + dy;
        }
        // Cut at one or two places; the pieces alternate between visible
        // and hidden, starting with either.
        const float t1 = 0.15F + unit(rng) * 0.3F;
        const float t2 = e % 3 == 0 ? 1.0F : 0.55F + unit(rng) * 0.3F;
        const float cuts[] = {0.0F, t1, t2, 1.0F};
        bool hidden = e % 2 == 0;
        double before = 0.0;
        for (int p = 0; p < 3 && cuts[p] < 1.0F; ++p) {
          const float ax = x1 + cuts[p] * (x2 - x1);
          const float ay = y1 + cuts[p] * (y2 - y1);
          const float bx = x1 + cuts[p + 1] * (x2 - x1);
          const float by = y1 + cuts[p + 1] * (y2 - y1);
          if (hidden) {
            canvas.DrawDashedLine(ax, ay, bx, by, colour, static_cast<float>(before));
          } else {
            canvas.DrawLine(ax, ay, bx, by, colour);
          }
          before += std::hypot(static_cast<double>(bx) - ax, static_cast<double>(by) - ay);
          hidden = !hidden;
        }
      }
      canvas.SetDrawWidth(3);
      for (const auto& corner : front) canvas.PlotPoint(std::round(corner[0]), std::round(corner[1]), colour);
    }
  }
  // Long dashed lines across the picture, flat, steep and slanted, and below
  // the boxes a field of flat ones at fractional rows, ends and phases, so
  // that dashes out of place show as many pixels.
  canvas.SetDrawWidth(1);
  for (int k = 0; k < 106; ++k) {
    const float y = 372.4F + static_cast<float>(k) * 2.1F;
    const float x = 6.0F + unit(rng) * 4.0F;
    canvas.DrawDashedLine(x, y, x + 460.0F + unit(rng), y, static_cast<Colour>(rng() & 0x7F7F7FU),
                          unit(rng) * 30.0F - 10.0F);
  }
  canvas.DrawDashedLine(5.5F, 355.25F, 470.75F, 355.25F, 0x0000C0, 2.0F);
  canvas.DrawDashedLine(472.3F, 10.0F, 472.3F, 590.6F, 0x00A000, 5.5F);
  canvas.DrawDashedLine(8.0F, 12.4F, 300.6F, 22.9F, 0xA00000, 0.0F);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: svg_dashed_drawing DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  wireview::RasterCanvas raster(kWidth, kHeight);
  Draw(raster);
  if (const auto reason = wireview::WritePng(raster.image(), dir + "/dashed.png")) {
    std::fprintf(stderr, "svg_dashed_drawing: %s\n", reason->c_str());
    return 1;
  }
  for (const bool layered : {false, true}) {
    const std::string path = dir + (layered ? "/dashed-layered.svg" : "/dashed.svg");
    if (const auto reason = wireview::WriteSvg(path, wireview::WholeLayout(kWidth, kHeight),
                                               wireview::SvgText{}, Draw, wireview::SvgOptions{layered})) {
      std::fprintf(stderr, "svg_dashed_drawing: %s\n", reason->c_str());
      return 1;
    }
  }
  return 0;
}
