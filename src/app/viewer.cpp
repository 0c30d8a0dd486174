#include "app/viewer.hpp"

#include <algorithm>
#include <cmath>

#include "app/status_labels.hpp"
#include "math/numtext.hpp"
#include "render/frame.hpp"
#include "scene/builtin.hpp"

namespace wireview {

std::string StatusText(double value) {
  const double hundredfold = value * 100.0;
  if (!std::isfinite(hundredfold)) return NumberToText(value);
  return NumberToText(std::floor(hundredfold) / 100.0);
}

Viewer::Viewer(Canvas& canvas, Surface& surface) : canvas_(canvas), surface_(surface) {}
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
  world_.camera = CameraState{};
  drag_x_ = 0.0;
  drag_y_ = 0.0;
  SetCameraDefaults(world_.camera);
  surface_.SetLabelText(StatusLabel::LabelFOV, NumberToText(world_.camera.Fov));
}

void Viewer::Load() {
  StartCamera();
  last_frame_.reset();
  BuildScene(world_.Objects);
  world_.flight_slot = kViperSlot;
}

void Viewer::ReplaceScene(std::unique_ptr<Scene> scene) {
  if (!scene) return;
  world_.Objects = std::move(scene->Objects);
  world_.flight_slot = scene->flight_slot;
}

void Viewer::Load(std::unique_ptr<Scene> scene) {
  if (!scene) {
    Load();
    return;
  }
  StartCamera();
  last_frame_.reset();
  ReplaceScene(std::move(scene));
}

void Viewer::ResetCamera() { StartCamera(); }

void Viewer::Drag(double dx, double dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  drag_x_ += dx;
  drag_y_ += dy;
}

void Viewer::ApplyDrag() {
  if (drag_x_ == 0.0 && drag_y_ == 0.0) return;
  const double dx = drag_x_;
  const double dy = drag_y_;
  // Taken before turning: a turn that fails is not tried again next tick.
  drag_x_ = 0.0;
  drag_y_ = 0.0;
  const AreaBounds area = canvas_.Bounds();
  const double fov = world_.camera.Fov;
  // Dragging right carries the scene to the right, so the camera turns left;
  // dragging down carries it down, so the camera looks up. An area without
  // width or height has no pixels to turn by.
  const double right = area.width > 0.0F ? -dx * fov / static_cast<double>(area.width) : 0.0;
  const double up = area.height > 0.0F ? dy * fov / static_cast<double>(area.height) : 0.0;
  TurnBy(world_.camera, right, up);
}

void Viewer::Wheel(int notches) {
  if (notches == 0) return;
  CameraState& camera = world_.camera;
  const bool in = notches > 0;
  // One notch at a time, each stored as the 32-bit field of view, so that
  // three notches are three single ones. At a bound the value stays, which
  // ends the loop early.
  for (long long left = in ? notches : -static_cast<long long>(notches); left > 0; --left) {
    const double fov = camera.Fov;
    const float next = static_cast<float>(std::clamp(in ? fov * 0.9 : fov / 0.9, 1.0, 179.0));
    if (next == camera.Fov) break;
    camera.Fov = next;
  }
  surface_.SetLabelText(StatusLabel::LabelFOV, NumberToText(camera.Fov));
}

std::optional<AreaBounds> Viewer::LastFrameArea() const {
  if (!last_frame_) return std::nullopt;
  return last_frame_->area;
}

void Viewer::DrawLastFrame(Canvas& canvas) {
  if (!last_frame_) return;
  // The dots' labels as the check box had them; the status labels are left
  // alone, and a range-error box was shown when the frame was first drawn.
  SilentMessages shown_before;
  const bool labels = last_frame_->labels;
  CameraState camera = last_frame_->camera;
  if (world_.flight_slot == kNoFlight) {
    RenderFrame(world_.Objects, camera, canvas, shown_before, labels);
    return;
  }
  // The flying object may have moved on since; it is drawn where the frame
  // had it.
  Vector& flying = world_.Objects[static_cast<std::size_t>(world_.flight_slot)].Pos;
  const Vector now = flying;
  flying = last_frame_->flight_pos;
  try {
    RenderFrame(world_.Objects, camera, canvas, shown_before, labels);
  } catch (...) {
    flying = now;
    throw;
  }
  flying = now;
}

void Viewer::Tick() {
  CameraState& camera = world_.camera;
  // The drag turns first, before the key steps.
  ApplyDrag();
  // The steps cannot overflow: a move adds at most 0.1 of a unit vector, which
  // leaves even the largest finite position finite, and turns keep l a unit.
  ApplyMotion(camera, world_.keys);

  // The five 64-bit camera values, X first; LabelFOV shows the field of
  // view only when it changes.
  for (const StatusLabelInfo& info : StatusLabels()) {
    if (info.value != nullptr) surface_.SetLabelText(info.label, StatusText(info.value(camera)));
  }

  ApplyStaleBasisRule(camera, world_.keys);
  const Vector flight_pos = world_.flight_slot == kNoFlight
                                ? Vector{}
                                : world_.Objects[static_cast<std::size_t>(world_.flight_slot)].Pos;
  // The check box is read once, as the frame begins: the frame and its
  // record draw the labels alike.
  last_frame_ = FrameRecord{camera, flight_pos, canvas_.Bounds(), surface_.LabelsChecked()};
  const bool labels = last_frame_->labels;
  if (parallel_) {
    parallel_->Render(world_.Objects, camera, canvas_, surface_, labels);
  } else {
    RenderFrame(world_.Objects, camera, canvas_, surface_, labels);
  }

  if (FlyViper_ && world_.flight_slot != kNoFlight) {
    Vector& pos = world_.Objects[static_cast<std::size_t>(world_.flight_slot)].Pos;
    pos.z = pos.z - 0.05;
  }
}

void Viewer::KeyDown(int code) { wireview::KeyDown(world_.keys, code, FlyViper_); }

void Viewer::KeyUp(int code) { wireview::KeyUp(world_.keys, code); }

void Viewer::ClickLabel(StatusLabel label) {
  CameraState& camera = world_.camera;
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

  double& target = InfoFor(label).value(camera);
  const std::string reply = surface_.InputBox(PromptFor(label), NumberToText(target));
  // A number beyond the 64-bit range leaves the variable as it was.
  if (const std::optional<double> value = ReadNumber(reply)) target = *value;
}

}  // namespace wireview
