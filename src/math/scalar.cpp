/*
 * Takes over from PowerOfTen outside 0..22; from 309 on, the overflow raises.
 */
#include "math/scalar.hpp"

#include "math/vector.hpp"

namespace wireview {

double PowerOfTenSlow(std::int16_t digits) { return Power(10.0, static_cast<double>(digits)); }

}  // namespace wireview
