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

}  // namespace wireview
