#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "camera/camera.hpp"

namespace wireview {

// The six status labels over the picture, each showing a camera value that a
// click on it lets the user type anew.
enum class StatusLabel { LabelX, LabelY, LabelZ, LabelRo, LabelEl, LabelFOV };
inline constexpr int kStatusLabelCount = 6;

// What the viewer, the script reader and the window know of one label.
struct StatusLabelInfo {
  StatusLabel label;
  // Its name: the control's, the script's and the trace's.
  const char* name;
  // What its input box asks.
  std::string_view prompt;
  // What its tooltip says it sets.
  const char* tooltip;
  // Its place in Picture1, in pixels from Picture1's top left corner.
  int left;
  int top;
  // The 64-bit camera value behind it, which every tick shows and its box
  // sets. None for LabelFOV: the field of view is a 32-bit value of its own
  // rules, shown whenever it changes rather than at every tick.
  double& (*value)(CameraState& camera);
};

// The labels in the order of StatusLabel, which is also the order the tick
// writes the five camera values in.
const std::array<StatusLabelInfo, kStatusLabelCount>& StatusLabels();

const StatusLabelInfo& InfoFor(StatusLabel label);
const char* StatusLabelName(StatusLabel label);
std::string_view PromptFor(StatusLabel label);

// The label of that exact name, if there is one.
std::optional<StatusLabel> StatusLabelNamed(std::string_view name);

}  // namespace wireview
