#include "math/scalar.hpp"

#include <cmath>

#include "math/error.hpp"
#include "math/vector.hpp"

namespace wireview {

double PowerOfTenSlow(std::int16_t digits) { return Power(10.0, static_cast<double>(digits)); }

double RoundTo(std::int16_t digits, double value) {
  const double p = PowerOfTen(digits);
  return CheckedDiv(std::floor(CheckFinite(p * value + 0.5)), p);
}

}  // namespace wireview
