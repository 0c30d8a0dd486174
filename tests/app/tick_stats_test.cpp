#include "app/tick_stats.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace wireview {
namespace {

TEST(StatsLineTest, WritesTwoDecimals) {
  EXPECT_EQ(StatsLine(100, 0.41, 0.9), "stats: ticks=100 median_ms=0.41 p99_ms=0.90");
  EXPECT_EQ(StatsLine(0, 0, 0), "stats: ticks=0 median_ms=0.00 p99_ms=0.00");
  EXPECT_EQ(StatsLine(7, 12.345, 123.456), "stats: ticks=7 median_ms=12.35 p99_ms=123.46");
}

struct RankCase {
  std::vector<double> values;
  double median;
  double p99;
};

class NearestRankTest : public ::testing::TestWithParam<RankCase> {};

TEST_P(NearestRankTest, PicksTheValueOfNearestRank) {
  std::vector<double> values = GetParam().values;
  EXPECT_EQ(NearestRank(values, 0.5), GetParam().median);
  values = GetParam().values;
  EXPECT_EQ(NearestRank(values, 0.99), GetParam().p99);
}

std::vector<double> OneTo(int n) {
  std::vector<double> values;
  for (int i = n; i >= 1; --i) values.push_back(i);  // descending: the order must not matter
  return values;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NearestRankTest,
    ::testing::Values(RankCase{{}, 0, 0}, RankCase{{3.5}, 3.5, 3.5},
                      // Two values: rank ceil(1) = 1 for the median, ceil(1.98) = 2 for p99.
                      RankCase{{2, 1}, 1, 2},
                      // 1..100: the median is the 50th value, p99 the 99th.
                      RankCase{OneTo(100), 50, 99},
                      // 1..101: ranks ceil(50.5) = 51 and ceil(99.99) = 100.
                      RankCase{OneTo(101), 51, 100},
                      // 1..1000: ranks 500 and 990.
                      RankCase{OneTo(1000), 500, 990},
                      // One stalled tick among a hundred: p99 of 101 ticks is rank 100,
                      // still a fast one.
                      RankCase{[] {
                                 std::vector<double> v(100, 0.25);
                                 v.push_back(40.0);
                                 return v;
                               }(),
                               0.25, 0.25}));

TEST(TickStatsTest, EachSecondLineCoversOnlyItsTicks) {
  TickStats stats;
  for (int i = 1; i <= 100; ++i) stats.Add(i / 100.0);  // 0.01 .. 1.00 ms
  EXPECT_EQ(stats.TakeSecondLine(), "stats: ticks=100 median_ms=0.50 p99_ms=0.99");
  stats.Add(7.0);
  stats.Add(9.0);
  EXPECT_EQ(stats.TakeSecondLine(), "stats: ticks=2 median_ms=7.00 p99_ms=9.00");
  EXPECT_EQ(stats.TakeSecondLine(), "stats: ticks=0 median_ms=0.00 p99_ms=0.00");
  EXPECT_EQ(stats.total(), 102U);
}

TEST(TickStatsTest, SummaryCoversTheWholeRun) {
  TickStats stats;
  EXPECT_EQ(stats.SummaryLine(), "stats: ticks=0 median_ms=0.00 p99_ms=0.00");
  // 1..200 ms in two "seconds"; the ones of 100 ms and more are past the
  // histogram and must still count in their place.
  for (int i = 1; i <= 100; ++i) stats.Add(i);
  stats.TakeSecondLine();
  for (int i = 101; i <= 200; ++i) stats.Add(i);
  EXPECT_EQ(stats.SummaryLine(), "stats: ticks=200 median_ms=100.00 p99_ms=198.00");
}

TEST(TickStatsTest, SummaryKeepsTheTimesToHalfAMicrosecond) {
  TickStats stats;
  // 0.4159 ms shows as 0.42; a histogram that kept only the whole
  // microsecond's start (0.415) would show 0.41.
  for (int i = 0; i < 3; ++i) stats.Add(0.4159);
  EXPECT_EQ(stats.SummaryLine(), "stats: ticks=3 median_ms=0.42 p99_ms=0.42");
  EXPECT_EQ(stats.TakeSecondLine(), "stats: ticks=3 median_ms=0.42 p99_ms=0.42");
  // 97 more of 0.1 ms: the median (rank 50) is now a fast tick, p99 (rank 99)
  // a slow one.
  for (int i = 0; i < 97; ++i) stats.Add(0.1);
  EXPECT_EQ(stats.SummaryLine(), "stats: ticks=100 median_ms=0.10 p99_ms=0.42");
}

TEST(TickStatsTest, ABadTimeCountsAsZero) {
  TickStats stats;
  stats.Add(-1.0);
  stats.Add(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(stats.SummaryLine(), "stats: ticks=2 median_ms=0.00 p99_ms=0.00");
}

}  // namespace
}  // namespace wireview
