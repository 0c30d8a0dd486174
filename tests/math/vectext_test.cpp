/*
 * Checks the text form of a vector in unit-vector notation and the shortcut that compares two
 * vectors by that text. Fixed cases pin down the notation, the sign rule and the overflow error.
 * SameVecText is then held against VecToText itself: ExpectSameAnswer builds both texts and
 * demands the same verdict, first on hand-picked pairs near the rounding limits, then on 20000
 * generated ones.
 */
#include "math/vectext.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "math/error.hpp"

namespace wireview {
namespace {

struct TextCase {
  Vector v;
  std::int16_t digits;
  const char* text;
};

TEST(VecToTextTest, UnitVectorNotation) {
  // A component is left out only when it is exactly zero, before rounding: 0.0001 at 3 digits
  // still prints as 0i. A coefficient of 1 is dropped after rounding: 0.9996 gives i at 3 digits
  // but 0.9996i at 10.
  const TextCase cases[] = {
      {{1, 0, 0}, 3, "i"},
      {{0, -1, 0}, 3, "-j"},
      {{0, 0, 1}, 3, "k"},
      {{0, 0, -1}, 3, "-k"},
      {{0, 0, 0}, 3, "0"},
      {{0.5, -2, 1}, 3, "0.5i - 2j + k"},
      {{-1, 1, -1}, 3, "-i + j - k"},
      {{1, -1, 0}, 3, "i - j"},
      {{2, 3, 4}, 3, "2i + 3j + 4k"},
      {{0, 0.5, 0}, 3, "0.5j"},
      {{0, -0.5, 0}, 3, "-0.5j"},
      {{0, 2, -3}, 3, "2j - 3k"},
      {{-2, 0, 0}, 3, "-2i"},
      {{0.12345, -0.6789, 0.5}, 3, "0.123i - 0.679j + 0.5k"},
      {{0.12345, -0.6789, 0.5}, 10, "0.12345i - 0.6789j + 0.5k"},
      {{0.7071067811865476, 0, 0.7071067811865476}, 3, "0.707i + 0.707k"},
      {{0.7071067811865476, 0, 0.7071067811865476}, 10, "0.7071067812i + 0.7071067812k"},
      {{0.9996, 0, 0}, 3, "i"},
      {{0.9996, 0, 0}, 10, "0.9996i"},
      {{0.0001, 0, 0}, 3, "0i"},
      {{-0.0001, 0, 0}, 3, "-0i"},
      {{0, -0.0004, 0}, 3, "-0j"},
      {{-0.0005, 0, 0.0005}, 3, "-0.001i + 0.001k"},
      {{-0.0, 0, -0.0}, 3, "0"},
      {{0, 0, -0.0001}, 3, "-0k"},
      {{-1, -1, -1}, 3, "-i - j - k"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VecToText(c.v, c.digits), c.text) << c.v.x << ", " << c.v.y << ", " << c.v.z;
  }
}

TEST(VecToTextTest, SignText) {
  EXPECT_EQ(SignText(0.0), "+");
  EXPECT_EQ(SignText(-0.0), "+");
  // The sign comes from the unrounded value, which is why a tiny negative component prints as -0i.
  EXPECT_EQ(SignText(-1e-300), "-");
  EXPECT_EQ(SignText(2.0), "+");
}

TEST(VecToTextTest, HugeComponentFailsTheWholeText) {
  EXPECT_THROW(VecToText({0, 0, 1e299}, 10), RuntimeError);
  EXPECT_THROW(SameVecText({1e299, 0, 0}, {1, 0, 0}, 10), RuntimeError);
  // The x components already differ here, yet the overflow in z of the second vector must still be
  // raised, as it would be when building the texts.
  EXPECT_THROW(SameVecText({1, 0, 0}, {0, 0, 1e299}, 10), RuntimeError);
}

// The allocation-free comparison must agree with comparing the texts.
void ExpectSameAnswer(const Vector& a, const Vector& b, int digits_in) {
  const auto digits = static_cast<std::int16_t>(digits_in);
  EXPECT_EQ(SameVecText(a, b, digits), VecToText(a, digits) == VecToText(b, digits))
      << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", " << b.z << ") at "
      << digits;
}

TEST(SameVecTextTest, AgreesWithTheTextsOnAdversarialPairs) {
  const double tiny = 1e-11;  // rounds to 0 at 10 decimals but is not zero
  // With tiny in x the text is 0i + k, not k, so it differs from an exact zero but equals that of
  // 2 * tiny.
  const Vector pairs[][2] = {
      {{0, 0, 1}, {0, 0, 1}},
      {{0, 0, 1}, {tiny, 0, 1}},
      {{0, 0, 1}, {-tiny, 0, 1}},
      {{tiny, 0, 1}, {-tiny, 0, 1}},
      {{tiny, 0, 1}, {2 * tiny, 0, 1}},
      {{0, 0, 1}, {0, 0, 0.99999999999}},
      {{0, 0, 1}, {0, 0, 0.9999999999}},
      {{0, 0, 1}, {0, 0, -1}},
      {{0, 0, 1}, {0, 0, 1.00000000004}},
      {{0.5, 0, 0}, {0.50000000005, 0, 0}},
      {{0.5, 0, 0}, {0.49999999995, 0, 0}},
      {{0.5, 0, 0}, {0.499999999949, 0, 0}},
      {{-0.0, 0, 0}, {0, 0, 0}},
      {{123456.12345678901, 0, 0}, {123456.12345678902, 0, 0}},
      {{123456.1234567891, 0, 0}, {123456.1234567892, 0, 0}},
      {{1e20, 0, 0}, {1.0000000000000001e20, 0, 0}},
      {{1e20, 0, 0}, {1.00000000000001e20, 0, 0}},
      {{987654321.123, 0, 0}, {987654321.1230001, 0, 0}},
  };
  for (const auto& p : pairs) {
    for (int digits : {3, 5, 10}) ExpectSameAnswer(p[0], p[1], digits);
  }
}

TEST(SameVecTextTest, AgreesWithTheTextsOnRandomPairs) {
  // The fixed seed makes a failure repeatable with the same standard library.
  std::mt19937_64 rng(20261221);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> pick(0, 5);
  std::uniform_int_distribution<int> exponent(-14, 14);
  const auto component = [&]() -> double {
    // Picks 3 to 5 share the default, so half the components span many magnitudes. Quarters yield
    // exact values such as 1 and 0.5.
    switch (pick(rng)) {
      case 0: return 0.0;
      case 1: return unit(rng) * 1e-10;
      case 2: return std::round(unit(rng) * 4) / 4;
      default: return unit(rng) * std::pow(10.0, exponent(rng));
    }
  };
  for (int i = 0; i < 20000; ++i) {
    const Vector a{component(), component(), component()};
    // b: a copy nudged in a few components, so that equal texts are common
    Vector b = a;
    double* parts[] = {&b.x, &b.y, &b.z};
    for (double* c : parts) {
      // Picks 4 and 5 keep the component. Nudging an exact zero by one step makes it print as 0i.
      switch (pick(rng)) {
        case 0: *c = std::nextafter(*c, 1e300); break;
        case 1: *c = -*c; break;
        case 2: *c = *c + unit(rng) * 1e-11; break;
        case 3: *c = component(); break;
        default: break;
      }
    }
    for (int digits : {3, 10}) ExpectSameAnswer(a, b, digits);
  }
}

}  // namespace
}  // namespace wireview
