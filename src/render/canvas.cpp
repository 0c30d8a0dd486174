/*
 * Draws a dashed line as plain DrawLine calls.
 */
#include "render/canvas.hpp"

#include "render/dash_pattern.hpp"

namespace wireview {

void Canvas::DrawDashedLine(float x1, float y1, float x2, float y2, Colour colour, float phase) {
  // DrawLine is virtual, so a derived canvas needs no dash code.
  ForEachDashLine(x1, y1, x2, y2, phase,
                  [&](float ax, float ay, float bx, float by) { DrawLine(ax, ay, bx, by, colour); });
}

}  // namespace wireview
