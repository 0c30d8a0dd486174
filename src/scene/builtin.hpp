#pragma once

#include <memory>

#include "scene/scene.hpp"

namespace wireview {

inline constexpr int kTableSlot = 0;
inline constexpr int kFloorSlot = 1;
inline constexpr int kCrossSlot = 2;
inline constexpr int kViperSlot = 3;

// Fills slots 0 to 3 with the table, the floor grid, the hidden axis cross and
// the viper, in the order of the start-up sequence.
void BuildScene(SceneTable& objects);

// The built-in scene whole: the table BuildScene fills, with the viper as the
// object that flies.
std::unique_ptr<Scene> BuiltinScene();

}  // namespace wireview
