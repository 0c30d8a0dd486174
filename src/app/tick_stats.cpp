/*
 * Gathers tick times and reports the median and 99th percentile of the latest second and of the
 * run. Add feeds both records; TakeSecondLine selects from the second's list and empties it, while
 * SummaryLine walks the histogram upward and changes nothing. Both pick their value by RankOf.
 */
#include "app/tick_stats.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace wireview {
namespace {

constexpr std::size_t kHistogramMicros = 100'000;  // 100 ms

// The 1-based nearest rank of `fraction` among `count` values.
std::size_t RankOf(std::size_t count, double fraction) {
  const double rank = std::ceil(fraction * static_cast<double>(count));
  // At least 1, so that the callers' minus one cannot wrap; they return early for a count of 0.
  // Ten values at 0.99 give 9.9, so rank 10.
  return std::clamp(static_cast<std::size_t>(rank), std::size_t{1}, count);
}

}  // namespace

std::string StatsLine(std::size_t ticks, double median_ms, double p99_ms) {
  char line[128];
  std::snprintf(line, sizeof line, "stats: ticks=%zu median_ms=%.2f p99_ms=%.2f", ticks, median_ms, p99_ms);
  return line;
}

double NearestRank(std::vector<double>& values, double fraction) {
  if (values.empty()) return 0.0;
  const auto nth = values.begin() + static_cast<std::ptrdiff_t>(RankOf(values.size(), fraction) - 1);
  std::nth_element(values.begin(), nth, values.end());
  return *nth;
}

TickStats::TickStats() : micros_(kHistogramMicros, 0) {}

void TickStats::Add(double ms) {
  if (!(ms >= 0.0)) ms = 0.0;  // a clock never runs backwards, but a NaN must not index
  second_.push_back(ms);
  ++total_;
  const double micros = std::floor(ms * 1000.0);
  // Compared before the cast, so an infinite time goes to slow_.
  if (micros < static_cast<double>(kHistogramMicros)) {
    ++micros_[static_cast<std::size_t>(micros)];
  } else {
    slow_.push_back(ms);
  }
}

std::string TickStats::TakeSecondLine() {
  const std::size_t ticks = second_.size();
  const double median = NearestRank(second_, 0.5);
  const double p99 = NearestRank(second_, 0.99);
  second_.clear();
  return StatsLine(ticks, median, p99);
}

double TickStats::TotalRank(double fraction) const {
  if (total_ == 0) return 0.0;
  std::size_t remaining = RankOf(total_, fraction);
  for (std::size_t us = 0; us < micros_.size(); ++us) {
    // The middle of the microsecond: off by half a microsecond at most.
    if (remaining <= micros_[us]) return (static_cast<double>(us) + 0.5) / 1000.0;
    remaining -= micros_[us];
  }
  // Slow times all lie above the histogram's, so the remainder ranks among them: 98 quick and 2
  // slow ticks at 0.99 leave 99 - 98 = 1, the smaller slow one.
  std::vector<double> slow = slow_;
  std::sort(slow.begin(), slow.end());
  return slow[remaining - 1];
}

std::string TickStats::SummaryLine() const { return StatsLine(total_, TotalRank(0.5), TotalRank(0.99)); }

}  // namespace wireview
