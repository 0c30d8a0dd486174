#include "render/arc_cos.hpp"

#include <cmath>
#include <string>

#include "math/error.hpp"
#include "math/numtext.hpp"
#include "math/scalar.hpp"
#include "math/vector.hpp"

namespace wireview {

double ArcCosDeg(double& y, MessageSink& messages) {
  const double r = RoundTo(15, y);
  y = r;
  if (r < -1.0 || r > 1.0) {
    messages.ShowMessage("Condition: -1 <= y <= 1 not correct where y=" + NumberToText(r) + " !",
                         kCriticalStyle, "Error!");
    return 0.0;
  }
  if (r == 0.0) return 90.0;
  // r is at least 1e-15 in magnitude here, so the quotient cannot overflow.
  const double q = CheckedDiv(SquareRoot(CheckFinite(1.0 - Square(r))), r);
  double angle = CheckedDiv(std::atan(q), kPi) * 180.0;
  if (r < 0.0) angle += 180.0;
  return angle;
}

}  // namespace wireview
