#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wireview {

// One statistics line: "stats: ticks=N median_ms=M p99_ms=P", the times with
// two decimals.
std::string StatsLine(std::size_t ticks, double median_ms, double p99_ms);

// The value of nearest rank for `fraction` (0.5 the median, 0.99 the 99th
// percentile) of `values`: the smallest value with at least that fraction of
// all values at or below it. 0 for no values. Reorders `values`.
double NearestRank(std::vector<double>& values, double fraction);

// Tick times for --stats: the ticks of the current second, kept exactly, and
// the whole run, kept as a histogram of whole microseconds so that a long run
// needs no more memory than a short one. Times of 100 ms or more, which only a
// stalled tick reaches, are kept exactly.
class TickStats {
 public:
  TickStats();

  void Add(double ms);
  // The line for the ticks added since the last call; starts a new second.
  std::string TakeSecondLine();
  // The line over every tick of the run, each time to within half a
  // microsecond.
  std::string SummaryLine() const;
  std::size_t total() const { return total_; }

 private:
  double TotalRank(double fraction) const;

  std::vector<double> second_;
  std::vector<std::uint32_t> micros_;  // count of ticks per whole microsecond
  std::vector<double> slow_;           // ticks of 100 ms or more, in ms
  std::size_t total_ = 0;
};

}  // namespace wireview
