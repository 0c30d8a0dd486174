#include "render/canvas.hpp"

#include <cmath>

#include "render/dash_pattern.hpp"

namespace wireview {

void Canvas::DrawDashedLine(float x1, float y1, float x2, float y2, Colour colour, float phase) {
  const double dx = static_cast<double>(x2) - x1;
  const double dy = static_cast<double>(y2) - y1;
  ForEachDash(std::hypot(dx, dy), phase, [&](double from, double to) {
    DrawLine(static_cast<float>(x1 + from * dx), static_cast<float>(y1 + from * dy),
             static_cast<float>(x1 + to * dx), static_cast<float>(y1 + to * dy), colour);
  });
}

}  // namespace wireview
