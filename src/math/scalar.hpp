#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "math/error.hpp"

namespace wireview {

// 10^0 .. 10^22 are exact in a 64-bit float; the power operation gives the same.
inline constexpr std::array<double, 23> kExactPowersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10 raised to `digits` by the general power operation.
double PowerOfTenSlow(std::int16_t digits);

// 10 raised to `digits`, from the table where it is exact.
inline double PowerOfTen(std::int16_t digits) {
  if (digits >= 0 && digits < static_cast<int>(kExactPowersOfTen.size())) [[likely]] {
    return kExactPowersOfTen[static_cast<std::size_t>(digits)];
  }
  return PowerOfTenSlow(digits);
}

// `value` rounded to `digits` decimals, halves upward (towards plus infinity),
// applied to the stored 64-bit value: floor(p × value + 0.5) ÷ p, p = 10^digits.
// Inline, as the projection rounds a dozen values a point.
inline double RoundTo(std::int16_t digits, double value) {
  const double p = PowerOfTen(digits);
  return CheckedDiv(std::floor(CheckFinite(p * value + 0.5)), p);
}

// The numerator floor(p × value + 0.5) of RoundTo, checked the same way. While
// its magnitude stays below kExactUnits, two values round to the same number
// exactly when their numerators are equal (the division by p is one-to-one on
// such whole numbers), and the rounded value is 0 exactly when the numerator
// is: comparisons need no division.
inline double RoundedUnits(std::int16_t digits, double value) {
  return std::floor(CheckFinite(PowerOfTen(digits) * value + 0.5));
}
inline constexpr double kExactUnits = 1e15;

}  // namespace wireview
