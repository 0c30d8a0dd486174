/*
 * Checks the vector arithmetic and the rule that floating-point faults surface as a RuntimeError
 * instead of an infinity or NaN. Simple results are compared exactly, rotations against reference
 * values within a tolerance, and faults by the ErrorKind that kind_of extracts.
 */
#include "math/vector.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "math/error.hpp"

namespace wireview {
namespace {

void ExpectVectorNear(const Vector& actual, const Vector& expected, double tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(VectorTest, BasicOperations) {
  EXPECT_EQ(MakeVector(1, -2, 3), (Vector{1, -2, 3}));
  EXPECT_EQ(Dot({1, 2, 3}, {4, 5, 6}), 32.0);
  EXPECT_EQ(Cross({1, 0, 0}, {0, 1, 0}), (Vector{0, 0, 1}));
  EXPECT_EQ(Cross({0, 1, 0}, {1, 0, 0}), (Vector{0, 0, -1}));
  EXPECT_EQ(VecLength({3, 0, 4}), 5.0);
  EXPECT_EQ(Normalize({3, 0, 4}), (Vector{0.6, 0, 0.8}));
  EXPECT_EQ(Normalize({0, 0, 0}), (Vector{0, 0, 0}));
}

TEST(VectorTest, RotateTowardUsesTheFifteenDigitPi) {
  const Vector v{0.3, -0.4, 0.5};
  EXPECT_EQ(RotateToward(v, {1, 2, 3}, 0), v);

  // The constant is about 3.2e-15 short of pi, so the cosine of a quarter turn is half that, about
  // 1.6e-15, which lies between the two bounds below.
  const Vector quarter = RotateToward({1, 0, 0}, {0, 0, 1}, 90);
  EXPECT_GT(quarter.x, 1e-15);  // not 0: 3.14159265358979 is a little short of pi
  EXPECT_LT(quarter.x, 2e-15);
  EXPECT_EQ(quarter.z, 1.0);

  ExpectVectorNear(RotateToward({1, 0, 0}, {0, 0, 1}, 3), {0.99862953475457, 0, 0.052335956242944}, 1e-14);
  // The direction is not made perpendicular first: a vector turned toward itself by 45 degrees
  // becomes cos 45 + sin 45 = 1.414 times as long.
  ExpectVectorNear(RotateToward({1, 0, 0}, {1, 0, 0}, 45), {1.4142135623731, 0, 0}, 1e-13);
}

TEST(VectorTest, FloatingPointFaultsAreErrors) {
  const auto kind_of = [](auto&& op) {
    try {
      op();
    } catch (const RuntimeError& e) {
      return e.kind();
    }
    ADD_FAILURE() << "no error raised";
    // Reached only when nothing was thrown; no case below expects this kind, so the comparison
    // fails as well.
    return ErrorKind::SubscriptOutOfRange;
  };
  EXPECT_EQ(kind_of([] { Dot({1e200, 0, 0}, {1e200, 0, 0}); }), ErrorKind::Overflow);
  // The length would fit in a double, but its square, 1e320, does not.
  EXPECT_EQ(kind_of([] { VecLength({1e160, 0, 0}); }), ErrorKind::Overflow);
  EXPECT_EQ(kind_of([] { Normalize({0, 1e155, 0}); }), ErrorKind::Overflow);
  EXPECT_EQ(kind_of([] { Cross({1e300, 0, 0}, {0, 1e300, 0}); }), ErrorKind::Overflow);
  // Two products that overflow with opposite signs: the overflow comes first,
  // before their sum could be infinity minus infinity.
  EXPECT_EQ(kind_of([] { Dot({1e300, 1e300, 0}, {1e300, -1e300, 0}); }), ErrorKind::Overflow);
  EXPECT_EQ(kind_of([] { Cross({0, 1e200, 1e200}, {0, 1e200, 1e200}); }), ErrorKind::Overflow);
  // infinity times zero is invalid at its first step
  EXPECT_EQ(kind_of([] { Dot({HUGE_VAL, 0, 0}, {0, 0, 0}); }), ErrorKind::InvalidOperation);
  EXPECT_EQ(kind_of([] { CheckedDiv(1, 0); }), ErrorKind::DivisionByZero);
  EXPECT_EQ(kind_of([] { CheckedDiv(0, 0); }), ErrorKind::InvalidOperation);
}

}  // namespace
}  // namespace wireview
