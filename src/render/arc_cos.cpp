/*
 * Reports a cosine outside -1..1, after which ArcCosDeg returns 0.
 */
#include "render/arc_cos.hpp"

#include <string>

#include "math/numtext.hpp"

namespace wireview {

void ShowCosineRangeBox(double r, MessageSink& messages) {
  // The text keeps 15 significant digits, so r = 1.000000000000001 reads "y=1".
  messages.ShowMessage("Condition: -1 <= y <= 1 not correct where y=" + NumberToText(r) + " !",
                       kCriticalStyle, "Error!");
}

}  // namespace wireview
