#pragma once

#include <cmath>

#include "math/error.hpp"
#include "math/scalar.hpp"
#include "math/vector.hpp"
#include "render/message_sink.hpp"

namespace wireview {

// Shows the range-error box for the rounded cosine `r`, which lies outside
// -1..1. Out of line: the box is rare, its text is not.
void ShowCosineRangeBox(double r, MessageSink& messages);

// The angle in degrees, 0 to 180, whose cosine is `y`, as the projection
// takes it. `y` is first rounded to 15 decimals and written back; outside
// -1..1 the range-error box is shown and 0 returned. Inline, as every
// projected point takes two.
inline double ArcCosDeg(double& y, MessageSink& messages) {
  const double r = RoundTo(15, y);
  y = r;
  if (r < -1.0 || r > 1.0) [[unlikely]] {
    ShowCosineRangeBox(r, messages);
    return 0.0;
  }
  if (r == 0.0) return 90.0;
  // r is at least 1e-15 in magnitude here, so the quotient cannot overflow.
  const double q = CheckedDiv(SquareRoot(CheckFinite(1.0 - Square(r))), r);
  double angle = CheckedDiv(std::atan(q), kPi) * 180.0;
  if (r < 0.0) angle += 180.0;
  return angle;
}

}  // namespace wireview
