#include "app/viewer.hpp"

#include <cmath>

#include "math/numtext.hpp"
#include "render/frame.hpp"
#include "scene/builtin.hpp"

namespace wireview {

const char* StatusLabelName(StatusLabel label) {
  switch (label) {
    case StatusLabel::LabelX: return "LabelX";
    case StatusLabel::LabelY: return "LabelY";
    case StatusLabel::LabelZ: return "LabelZ";
    case StatusLabel::LabelRo: return "LabelRo";
    case StatusLabel::LabelEl: return "LabelEl";
    case StatusLabel::LabelFOV: return "LabelFOV";
  }
  return "";
}

std::string_view PromptFor(StatusLabel label) {
  switch (label) {
    case StatusLabel::LabelX: return "Please enter the X";
    case StatusLabel::LabelY: return "Please enter the Y";
    case StatusLabel::LabelZ: return "Please enter the Z";
    case StatusLabel::LabelRo: return "Please enter the yaw Angle";
    case StatusLabel::LabelEl: return "Please enter the pitch Angle";
    case StatusLabel::LabelFOV: return "Please enter the Field of Vision (90)";
  }
  return "";
}

std::string StatusText(double value) {
  const double hundredfold = value * 100.0;
  if (!std::isfinite(hundredfold)) return NumberToText(value);
  return NumberToText(std::floor(hundredfold) / 100.0);
}

Viewer::Viewer(Surface& surface) : surface_(surface) {}
Viewer::~Viewer() = default;

void Viewer::SetThreads(int threads) {
  if (threads <= 1) {
    parallel_.reset();
  } else if (!parallel_ || parallel_->threads() != threads) {
    parallel_ = std::make_unique<ParallelFrame>(threads);
  }
}

void Viewer::StartCamera() {
  // At start-up the camera is all zeros already; a later load starts it from
  // the same zeros, so no earlier turn or roll carries over.
  world_.Camera = CameraState{};
  SetCameraDefaults(world_.Camera);
  surface_.SetLabelText(StatusLabel::LabelFOV, NumberToText(world_.Camera.Fov));
}

void Viewer::Load() {
  StartCamera();
  BuildScene(world_.Objects);
}

void Viewer::Load(std::unique_ptr<SceneTable> scene) {
  if (!scene) {
    Load();
    return;
  }
  StartCamera();
  world_.Objects = std::move(*scene);
}

void Viewer::Tick() {
  CameraState& camera = world_.Camera;
  // The steps cannot overflow: a move adds at most 0.1 of a unit vector, which
  // leaves even the largest finite position finite, and turns keep l a unit.
  ApplyMotion(camera, world_.Keys);

  surface_.SetLabelText(StatusLabel::LabelX, StatusText(camera.CamPos.x));
  surface_.SetLabelText(StatusLabel::LabelY, StatusText(camera.CamPos.y));
  surface_.SetLabelText(StatusLabel::LabelZ, StatusText(camera.CamPos.z));
  surface_.SetLabelText(StatusLabel::LabelRo, StatusText(camera.Yaw));
  surface_.SetLabelText(StatusLabel::LabelEl, StatusText(camera.Pitch));

  ApplyStaleBasisRule(camera, world_.Keys);
  if (parallel_) {
    parallel_->Render(world_.Objects, camera, surface_);
  } else {
    RenderFrame(world_.Objects, camera, surface_);
  }

  if (FlyViper_) {
    Vector& pos = world_.Objects[kViperSlot].Pos;
    pos.z = pos.z - 0.05;
  }
}

void Viewer::KeyDown(int code) { wireview::KeyDown(world_.Keys, code, FlyViper_); }

void Viewer::KeyUp(int code) { wireview::KeyUp(world_.Keys, code); }

void Viewer::ClickLabel(StatusLabel label) {
  CameraState& camera = world_.Camera;
  if (label == StatusLabel::LabelFOV) {
    const std::string reply = surface_.InputBox(PromptFor(label), NumberToText(camera.Fov));
    const std::optional<double> value = ReadNumber(reply);
    float fov = 0.0F;
    // A number beyond the 32-bit range leaves the field of view as it was.
    if (!value || !TryToFloat(*value, fov)) return;
    camera.Fov = fov == 0.0F ? 90.0F : fov;
    surface_.SetLabelText(StatusLabel::LabelFOV, NumberToText(camera.Fov));
    return;
  }

  double* target = nullptr;
  switch (label) {
    case StatusLabel::LabelX: target = &camera.CamPos.x; break;
    case StatusLabel::LabelY: target = &camera.CamPos.y; break;
    case StatusLabel::LabelZ: target = &camera.CamPos.z; break;
    case StatusLabel::LabelRo: target = &camera.Yaw; break;
    case StatusLabel::LabelEl: target = &camera.Pitch; break;
    case StatusLabel::LabelFOV: return;
  }
  const std::string reply = surface_.InputBox(PromptFor(label), NumberToText(*target));
  // A number beyond the 64-bit range leaves the variable as it was.
  if (const std::optional<double> value = ReadNumber(reply)) *target = *value;
}

}  // namespace wireview
