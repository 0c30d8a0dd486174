#pragma once

// The dashes of a hidden line: on for kDashOn pixels, off for kDashOff,
// measured along the line from the start of its edge, so that an edge's
// dashes run on over its segments and pieces. The picture and the SVG's
// stroke-dasharray use the same pattern.

#include <algorithm>
#include <cmath>

namespace wireview {

inline constexpr double kDashOn = 4.0;
inline constexpr double kDashOff = 3.0;
inline constexpr double kDashPeriod = kDashOn + kDashOff;

// Calls on(from, to) for each dash of a line `length` pixels long whose start
// is `phase` pixels into the pattern, with the dash's ends as fractions of
// the line (0 <= from < to <= 1), in order along it.
template <typename On>
void ForEachDash(double length, double phase, On&& on) {
  if (!(length > 0.0) || !std::isfinite(length) || !std::isfinite(phase)) return;
  double at = std::fmod(phase, kDashPeriod);  // where the pattern is at distance d
  if (at < 0.0) at += kDashPeriod;
  double d = 0.0;
  while (d < length) {
    if (at < kDashOn) {
      const double end = std::min(length, d + (kDashOn - at));
      on(d / length, end / length);
      d = end;
      at = kDashOn;
    } else {
      d += kDashPeriod - at;
      at = 0.0;
    }
  }
}

// Calls on(ax, ay, bx, by) with the float ends of each dash of the line from
// (x1, y1) to (x2, y2) whose start is `phase` pixels into the pattern: the
// lines a canvas draws for it, the same wherever they are drawn.
template <typename On>
void ForEachDashLine(float x1, float y1, float x2, float y2, float phase, On&& on) {
  const double dx = static_cast<double>(x2) - x1;
  const double dy = static_cast<double>(y2) - y1;
  ForEachDash(std::hypot(dx, dy), phase, [&](double from, double to) {
    on(static_cast<float>(x1 + from * dx), static_cast<float>(y1 + from * dy),
       static_cast<float>(x1 + to * dx), static_cast<float>(y1 + to * dy));
  });
}

}  // namespace wireview
