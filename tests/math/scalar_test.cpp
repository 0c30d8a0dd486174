/*
 * Checks that RoundTo sends halves upward, judged on the double as stored, and raises RuntimeError
 * when the value is too large to scale.
 */
#include "math/scalar.hpp"

#include <gtest/gtest.h>

#include "math/error.hpp"

namespace wireview {
namespace {

struct RoundCase {
  std::int16_t digits;
  double value;
  double expected;
};

TEST(RoundToTest, RoundsHalvesUpOnTheStoredValue) {
  const RoundCase cases[] = {
      {0, 2.5, 3},
      {0, -2.5, -2},
      {1, -0.25, -0.2},
      {2, 1.005, 1},
      {3, 0.12345, 0.123},
      {10, 1.0 / 3.0, 0.3333333333},
      {5, 2.0 / 3.0, 0.66667},
      {15, 1.0000000000000002, 1},
      {0, -0.5, 0},
      {0, -0.51, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundTo(c.digits, c.value), c.expected) << c.digits << ", " << c.value;
  }
}

TEST(RoundToTest, OverflowIsAnError) {
  // 1e294 times 1e15 is 1e309, past the double limit of about 1.8e308; 1e297 times 1e10 is 1e307
  // and still fits.
  EXPECT_THROW(RoundTo(15, 1e294), RuntimeError);
  EXPECT_THROW(RoundTo(10, -1e299), RuntimeError);
  EXPECT_NO_THROW(RoundTo(10, 1e297));
}

}  // namespace
}  // namespace wireview
