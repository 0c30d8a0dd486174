#pragma once

#include "render/message_sink.hpp"

namespace wireview {

// The angle in degrees, 0 to 180, whose cosine is `y`, as the projection
// takes it. `y` is first rounded to 15 decimals and written back; outside
// -1..1 the range-error box is shown and 0 returned.
double ArcCosDeg(double& y, MessageSink& messages);

}  // namespace wireview
