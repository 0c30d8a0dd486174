#pragma once

#include "scene/scene.hpp"

namespace wireview {

inline constexpr int kTableSlot = 0;
inline constexpr int kFloorSlot = 1;
inline constexpr int kCrossSlot = 2;
inline constexpr int kViperSlot = 3;

// Fills slots 0 to 3 with the table, the floor grid, the hidden axis cross and
// the viper, in the order of the start-up sequence.
void BuildScene(SceneTable& objects);

}  // namespace wireview
