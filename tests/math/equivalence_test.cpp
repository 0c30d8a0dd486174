// The hot path replaces a few operations by cheaper ones that must give the
// very same results: these tests hold each pair against each other.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "math/colour.hpp"
#include "math/error.hpp"
#include "math/numtext.hpp"
#include "math/scalar.hpp"
#include "math/vector.hpp"

namespace wireview {
namespace {

// Doubles spread over every magnitude: random bit patterns, finite only.
class AnyDouble {
 public:
  // Infinities and NaNs are drawn again. They are about one bit pattern in 2048, so the loop
  // seldom runs twice.
  double operator()() {
    for (;;) {
      const std::uint64_t bits = rng_();
      double value;
      std::memcpy(&value, &bits, sizeof value);
      if (std::isfinite(value)) return value;
    }
  }
  // Lets a distribution draw from the same engine, so both kinds of value come from one repeatable
  // sequence.
  std::mt19937_64& rng() { return rng_; }

 private:
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 rng_{12345};
};

TEST(EquivalenceTest, RoundHalfEvenIsTheDefaultRounding) {
  AnyDouble any;
  std::uniform_real_distribution<double> screen(-40000.0, 40000.0);
  const double edges[] = {0.5,
                          1.5,
                          2.5,
                          -0.5,
                          -1.5,
                          201.5,
                          32767.5,
                          -32768.5,
                          0x1p52,
                          -0x1p52,
                          0x1p52 - 0.5,
                          0.49999999999999994,
                          4503599627370495.5,
                          -0.0,
                          0.0,
                          DBL_MAX,
                          -DBL_MAX};
  // nearbyint follows the current rounding mode, which is half to even unless changed.
  // 0.49999999999999994 is here because adding 0.5 and taking the floor would give 1 instead of 0.
  // The comparison takes -0.0 and 0.0 as equal.
  for (double e : edges) EXPECT_EQ(RoundHalfEven(e), std::nearbyint(e)) << e;
  for (int i = 0; i < 1000000; ++i) {
    // Random bit patterns are mostly huge whole numbers or tiny fractions; the draws within 40000
    // of zero supply values with both a whole part and a fraction.
    const double x = (i % 2 == 0) ? any() : screen(any.rng());
    ASSERT_EQ(RoundHalfEven(x), std::nearbyint(x)) << x;
  }
  // NaN equals nothing, itself included, so it cannot go through the comparisons above.
  EXPECT_TRUE(std::isnan(RoundHalfEven(std::nan(""))));
}

TEST(EquivalenceTest, ComparingRoundingNumeratorsIsComparingRoundings) {
  std::mt19937_64 rng(777);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-12, 4);
  for (int i = 0; i < 300000; ++i) {
    const double a = unit(rng) * std::pow(10.0, exponent(rng));
    // b near a, near -a, or unrelated
    double b = a;
    // Unrelated values would hardly ever round alike, so three of the four cases put b close to a
    // or -a, where roundings meet or just part.
    switch (i % 4) {
      case 0: b = a + unit(rng) * 1e-10; break;
      case 1: b = -a + unit(rng) * 1e-11; break;
      // The neighbouring double in the direction of 2.0: upwards for a below 2, downwards above
      // it.
      case 2: b = std::nextafter(a, 2.0); break;
      default: b = unit(rng); break;
    }
    for (std::int16_t digits : {std::int16_t{5}, std::int16_t{10}}) {
      const double ua = RoundedUnits(digits, a);
      const double ub = RoundedUnits(digits, b);
      // The equivalence is tested only for numerators below this bound; a stays within 10000
      // either way to keep them there.
      ASSERT_LT(std::fabs(ua), kExactUnits);
      const double ra = RoundTo(digits, a);
      const double rb = RoundTo(digits, b);
      ASSERT_EQ(ua == ub, ra == rb) << a << " " << b;
      // Negating the numerator must match negating the rounded value, so a caller can compare with
      // -a without rounding again.
      ASSERT_EQ(-ua == ub, -ra == rb) << a << " " << b;
      ASSERT_EQ(ua != 0.0, ra != 0.0) << a;
    }
  }
}

TEST(EquivalenceTest, ColourPartsByBitsAreTheArithmeticParts) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<Colour> any(std::numeric_limits<Colour>::min(),
                                            std::numeric_limits<Colour>::max());
  std::uniform_int_distribution<Colour> rgb(0, 0xFFFFFF);
  // Pairs such as 255 and 256, or 65535 and 65536, lie on either side of a carry into the next
  // byte.
  const Colour edges[] = {0,
                          1,
                          255,
                          256,
                          65535,
                          65536,
                          0xFFFFFF,
                          0x1000000,
                          -1,
                          -256,
                          -65536,
                          std::numeric_limits<Colour>::min(),
                          std::numeric_limits<Colour>::max()};
  const auto check = [](Colour c) {
    ASSERT_EQ(RedOf(c), RedOfArithmetic(c)) << c;
    ASSERT_EQ(GreenOf(c), GreenOfArithmetic(c)) << c;
    // Throwing is part of the result: both versions must refuse the same colours.
    bool fast_failed = false;
    bool slow_failed = false;
    // Both start at 0, so the last comparison also holds when both calls throw.
    std::uint8_t fast = 0;
    std::uint8_t slow = 0;
    try {
      fast = BlueOf(c);
    } catch (const RuntimeError&) {
      fast_failed = true;
    }
    try {
      slow = BlueOfArithmetic(c);
    } catch (const RuntimeError&) {
      slow_failed = true;
    }
    ASSERT_EQ(fast_failed, slow_failed) << c;
    ASSERT_EQ(fast, slow) << c;
  };
  for (Colour c : edges) check(c);
  for (int i = 0; i < 200000; ++i) {
    check(any(rng));
    // Draws over the whole type rarely land in 0 to 0xFFFFFF, so that range gets draws of its own.
    check(rgb(rng));
  }
}

}  // namespace
}  // namespace wireview
