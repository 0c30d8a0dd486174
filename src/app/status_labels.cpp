/*
 * Keeps one constant table of the status labels and answers lookups by label or by name. InfoFor
 * indexes the table directly, StatusLabelName and PromptFor go through it, and StatusLabelNamed
 * searches the rows. Rows carry functions that return references into a CameraState, so one entry
 * serves both reading and writing the value.
 */
#include "app/status_labels.hpp"

#include <cstddef>

namespace wireview {
namespace {

// LabelFOV has no such function: its row holds a null pointer, so check before calling.
double& CameraX(CameraState& camera) { return camera.CamPos.x; }
double& CameraY(CameraState& camera) { return camera.CamPos.y; }
double& CameraZ(CameraState& camera) { return camera.CamPos.z; }
double& Yaw(CameraState& camera) { return camera.Yaw; }
double& Pitch(CameraState& camera) { return camera.Pitch; }

// Each row: the label, its name, prompt and tooltip, its place, its camera value.
constexpr std::array<StatusLabelInfo, kStatusLabelCount> kLabels = {{
    {StatusLabel::LabelX, "LabelX", "Please enter the X", "camera x: click to type a new value", 0, 0,
     CameraX},
    {StatusLabel::LabelY, "LabelY", "Please enter the Y", "camera y: click to type a new value", 32, 0,
     CameraY},
    {StatusLabel::LabelZ, "LabelZ", "Please enter the Z", "camera z: click to type a new value", 64, 0,
     CameraZ},
    {StatusLabel::LabelRo, "LabelRo", "Please enter the yaw Angle", "yaw: click to type a new value", 0, 12,
     Yaw},
    {StatusLabel::LabelEl, "LabelEl", "Please enter the pitch Angle", "pitch: click to type a new value", 32,
     12, Pitch},
    {StatusLabel::LabelFOV, "LabelFOV", "Please enter the Field of Vision (90)",
     "field of view: click to type a new value", 64, 12, nullptr},
}};

// InfoFor indexes the table by the label.
constexpr bool InLabelOrder() {
  for (std::size_t i = 0; i < kLabels.size(); ++i) {
    if (static_cast<std::size_t>(kLabels[i].label) != i) return false;
  }
  return true;
}
// Stops the build when a row is out of enum order, as InfoFor would then return another label's
// row.
static_assert(InLabelOrder());

}  // namespace

const std::array<StatusLabelInfo, kStatusLabelCount>& StatusLabels() { return kLabels; }

// The index is not range-checked, so the label must be one the table holds.
const StatusLabelInfo& InfoFor(StatusLabel label) { return kLabels[static_cast<std::size_t>(label)]; }

const char* StatusLabelName(StatusLabel label) { return InfoFor(label).name; }

std::string_view PromptFor(StatusLabel label) { return InfoFor(label).prompt; }

// The match is exact and case-sensitive: "labelx" finds nothing.
std::optional<StatusLabel> StatusLabelNamed(std::string_view name) {
  for (const StatusLabelInfo& info : kLabels) {
    if (name == info.name) return info.label;
  }
  return std::nullopt;
}

}  // namespace wireview
