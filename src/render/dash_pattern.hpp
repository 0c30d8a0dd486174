#pragma once

// The dashes of a hidden line: on for kDashOn pixels, off for kDashOff,
// measured along the line from the start of its edge, so that an edge's
// dashes run on over its segments and pieces. The picture and the SVG's
// stroke-dasharray use the same pattern.

#include <algorithm>
#include <cmath>
#include <limits>

namespace wireview {

inline constexpr double kDashOn = 4.0;
inline constexpr double kDashOff = 3.0;
inline constexpr double kDashPeriod = kDashOn + kDashOff;

// The part of a line a canvas needs the dashes of, as distances along it:
// from `from` to `to` pixels from its start.
struct DashWindow {
  double from = 0.0;
  double to = std::numeric_limits<double>::infinity();
};

// Calls on(from, to) for each dash of a line `length` pixels long whose start
// is `phase` pixels into the pattern, with the dash's ends as fractions of
// the line (0 <= from < to <= 1), in order along it. Dash k covers the
// distances k × kDashPeriod − p to that plus kDashOn, p being the phase
// within one period, cut to the line; each is found from k alone, so that
// the dashes that reach `window` come out the same, bit for bit, whatever
// the window, and the others are left out. Dashes further along than 2^52
// periods, where a double no longer tells one from the next, are left out.
template <typename On>
void ForEachDash(double length, double phase, On&& on, DashWindow window = {}) {
  if (!(length > 0.0) || !std::isfinite(length) || !std::isfinite(phase)) return;
  double at = std::fmod(phase, kDashPeriod);  // where the pattern is at the start
  if (at < 0.0) at += kDashPeriod;
  const double low = std::max(0.0, window.from);
  const double high = std::min(length, window.to);
  if (!(low <= high)) return;
  constexpr double kLastDash = 4503599627370496.0;  // 2^52
  // The first dash that may end at or after `low`.
  double k = std::max(0.0, std::floor((low + at - kDashOn) / kDashPeriod));
  for (; k < kLastDash; k += 1.0) {
    const double start = k * kDashPeriod - at;
    if (start > high || start >= length) break;
    const double from = std::max(start, 0.0);
    const double to = std::min(start + kDashOn, length);
    if (to > from && to >= low) on(from / length, to / length);
  }
}

// Calls on(ax, ay, bx, by) with the float ends of each dash of the line from
// (x1, y1) to (x2, y2) whose start is `phase` pixels into the pattern: the
// lines a canvas draws for it, the same wherever they are drawn. Only the
// dashes that reach `window` are given.
template <typename On>
void ForEachDashLine(float x1, float y1, float x2, float y2, float phase, On&& on, DashWindow window = {}) {
  const double dx = static_cast<double>(x2) - x1;
  const double dy = static_cast<double>(y2) - y1;
  ForEachDash(
      std::hypot(dx, dy), phase,
      [&](double from, double to) {
        on(static_cast<float>(x1 + from * dx), static_cast<float>(y1 + from * dy),
           static_cast<float>(x1 + to * dx), static_cast<float>(y1 + to * dy));
      },
      window);
}

// The distances along the line from (x1, y1) to (x2, y2) at which it is
// within the box [left, right] × [top, bottom]; an empty window (from > to)
// when it never is. For a canvas that draws only what reaches its pixels:
// give the box a margin wider than a dash's pixels reach beyond its ends.
inline DashWindow WindowInBox(double x1, double y1, double x2, double y2, double left, double top,
                              double right, double bottom) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  const double length = std::hypot(dx, dy);
  double t0 = 0.0;
  double t1 = 1.0;
  // Each side cuts the parameter range of the line (t from 0 to 1).
  const auto cut = [&](double p, double q) {
    if (p == 0.0) {
      if (q < 0.0) t0 = 2.0;  // parallel to the side and outside it
      return;
    }
    const double t = q / p;
    if (p < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
  };
  cut(-dx, x1 - left);
  cut(dx, right - x1);
  cut(-dy, y1 - top);
  cut(dy, bottom - y1);
  if (!(t0 <= t1)) return DashWindow{1.0, 0.0};
  return DashWindow{t0 * length, t1 * length};
}

}  // namespace wireview
