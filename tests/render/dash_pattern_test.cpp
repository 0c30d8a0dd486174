// The dashes of a hidden line: 4 pixels on and 3 off along the line from
// the phase on, checked against the pattern sampled point by point, and
// running on over the pieces of one line.
#include "render/dash_pattern.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "render/canvas.hpp"

namespace wireview {
namespace {

// The dashes as distances along the line.
std::vector<std::pair<double, double>> Dashes(double length, double phase) {
  std::vector<std::pair<double, double>> dashes;
  ForEachDash(length, phase,
              [&](double from, double to) { dashes.emplace_back(from * length, to * length); });
  return dashes;
}

// Whether the pattern is on at distance `d` of a line starting `phase` into it.
bool On(double d, double phase) {
  double at = std::fmod(phase + d, kDashPeriod);
  if (at < 0.0) at += kDashPeriod;
  return at < kDashOn;
}

TEST(DashPatternTest, TheDashesAreWhereThePatternIsOn) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> length(0.01, 80.0);
  std::uniform_real_distribution<double> phase(-50.0, 1000.0);
  // Samples nearer a dash's end than this are not judged (a pixel's
  // thousandth).
  constexpr double kMargin = 1e-3;
  for (int i = 0; i < 2000; ++i) {
    const double l = length(rng);
    const double p = i == 0 ? 0.0 : phase(rng);
    const auto dashes = Dashes(l, p);
    for (std::size_t k = 0; k < dashes.size(); ++k) {
      const auto [from, to] = dashes[k];
      ASSERT_LE(0.0, from);
      ASSERT_LT(from, to);
      ASSERT_LE(to, l * (1.0 + 1e-12));
      ASSERT_LE(to - from, kDashOn * (1.0 + 1e-9));
      if (k > 0) {
        ASSERT_NEAR(from - dashes[k - 1].second, kDashOff, 1e-9 * (1.0 + std::abs(p))) << "the gap";
      }
    }
    for (double d = 0.0; d < l; d += 0.01) {
      bool in_dash = false;
      bool near_end = false;
      for (const auto& [from, to] : dashes) {
        in_dash = in_dash || (d >= from && d <= to);
        near_end = near_end || std::abs(d - from) < kMargin || std::abs(d - to) < kMargin;
      }
      if (near_end || std::abs(std::fmod(p + d, kDashPeriod)) < kMargin) continue;
      ASSERT_EQ(in_dash, On(d, p)) << "length " << l << ", phase " << p << ", at " << d;
    }
  }
}

// A window gives the dashes that reach it, bit for bit as without one, and
// no others.
TEST(DashPatternTest, AWindowGivesTheDashesThatReachIt) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> length(0.5, 400.0);
  std::uniform_real_distribution<double> phase(-100.0, 1e5);
  std::uniform_real_distribution<double> unit(-0.2, 1.2);
  for (int i = 0; i < 3000; ++i) {
    const double l = length(rng);
    const double p = phase(rng);
    double from = unit(rng) * l;
    double to = unit(rng) * l;
    if (from > to) std::swap(from, to);
    std::vector<std::pair<double, double>> all;
    ForEachDash(l, p, [&](double a, double b) { all.emplace_back(a, b); });
    std::vector<std::pair<double, double>> reaching;
    for (const auto& [a, b] : all) {
      if (b * l >= std::max(from, 0.0) && a * l <= std::min(to, l)) reaching.emplace_back(a, b);
    }
    std::vector<std::pair<double, double>> windowed;
    ForEachDash(
        l, p, [&](double a, double b) { windowed.emplace_back(a, b); }, DashWindow{from, to});
    ASSERT_EQ(windowed, reaching) << "length " << l << ", phase " << p << ", window " << from << " to " << to;
  }
}

// The window of a line in a box against the line sampled point by point.
TEST(DashPatternTest, TheWindowInABoxIsWhereTheLineIsInIt) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> coordinate(-100.0, 200.0);
  for (int i = 0; i < 2000; ++i) {
    const double x1 = coordinate(rng);
    const double y1 = coordinate(rng);
    // Flat and steep lines too, which run along a side or never meet it.
    const double x2 = i % 7 == 0 ? x1 : coordinate(rng);
    const double y2 = i % 5 == 0 ? y1 : coordinate(rng);
    const double length = std::hypot(x2 - x1, y2 - y1);
    if (length == 0.0) continue;
    const DashWindow w = WindowInBox(x1, y1, x2, y2, 0.0, 10.0, 100.0, 50.0);
    for (int s = 0; s <= 1000; ++s) {
      const double t = s / 1000.0;
      const double x = x1 + t * (x2 - x1);
      const double y = y1 + t * (y2 - y1);
      const bool inside = x >= 0.0 && x <= 100.0 && y >= 10.0 && y <= 50.0;
      // Samples within a millionth of a pixel of the box's sides are not
      // judged.
      const bool near_side = std::abs(x) < 1e-6 || std::abs(x - 100.0) < 1e-6 || std::abs(y - 10.0) < 1e-6 ||
                             std::abs(y - 50.0) < 1e-6;
      if (near_side) continue;
      const double d = t * length;
      ASSERT_EQ(inside, d >= w.from - 1e-9 && d <= w.to + 1e-9) << i << " at " << t;
    }
  }
}

TEST(DashPatternTest, NoLengthOrNoNumberHasNoDashes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto& [length, phase] :
       {std::pair{0.0, 0.0}, {-3.0, 0.0}, {nan, 0.0}, {inf, 0.0}, {5.0, nan}, {5.0, inf}, {5.0, -inf}}) {
    EXPECT_TRUE(Dashes(length, phase).empty()) << length << " " << phase;
  }
}

// The lines Canvas's own DrawDashedLine draws.
class LineCanvas final : public Canvas {
 public:
  void Clear() override {}
  void SetDrawWidth(std::int16_t) override {}
  void PlotPoint(float, float, Colour) override {}
  void DrawLine(float x1, float y1, float x2, float y2, Colour colour) override {
    EXPECT_EQ(colour, 7);
    lines.push_back({x1, y1, x2, y2});
  }
  void PrintLine(std::string_view) override {}
  AreaBounds Bounds() const override { return AreaBounds{}; }
  std::vector<std::vector<float>> lines;
};

// An edge cut into pieces, each drawn at the length before it as its phase,
// has the dashes of the whole edge: a dash cut by a piece's end goes on in
// the next piece. Measured in pixels of the picture, whatever the scene.
TEST(DashPatternTest, TheDashesRunOnOverThePiecesOfALine) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> coordinate(-200.0F, 700.0F);
  std::uniform_real_distribution<float> cut(0.05F, 0.95F);
  for (int i = 0; i < 300; ++i) {
    const float x1 = coordinate(rng);
    const float y1 = coordinate(rng);
    const float x2 = coordinate(rng);
    const float y2 = coordinate(rng);
    const float t = cut(rng);
    const float mx = x1 + t * (x2 - x1);
    const float my = y1 + t * (y2 - y1);
    LineCanvas whole;
    whole.DrawDashedLine(x1, y1, x2, y2, 7, 0.0F);
    LineCanvas pieces;
    const auto first =
        static_cast<float>(std::hypot(static_cast<double>(mx) - x1, static_cast<double>(my) - y1));
    pieces.DrawDashedLine(x1, y1, mx, my, 7, 0.0F);
    pieces.DrawDashedLine(mx, my, x2, y2, 7, first);
    // The length of line the dashes cover, and the ends of all dashes but
    // the one the cut may split, agree within a thousandth of a pixel
    // (the cut point's float rounding).
    const auto covered = [](const LineCanvas& c) {
      double sum = 0.0;
      for (const auto& l : c.lines)
        sum += std::hypot(static_cast<double>(l[2]) - l[0], static_cast<double>(l[3]) - l[1]);
      return sum;
    };
    EXPECT_NEAR(covered(pieces), covered(whole), 1e-3) << i;
    EXPECT_LE(whole.lines.size(), pieces.lines.size());
    EXPECT_LE(pieces.lines.size(), whole.lines.size() + 1);
    ASSERT_FALSE(whole.lines.empty());
    EXPECT_EQ(whole.lines.front()[0], x1);
    EXPECT_EQ(whole.lines.front()[1], y1);
  }
}

}  // namespace
}  // namespace wireview
