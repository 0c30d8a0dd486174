#include "app/viewer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "app/status_labels.hpp"
#include "camera/orbit.hpp"
#include "math/error.hpp"
#include "math/numtext.hpp"
#include "render/frame.hpp"
#include "scene/builtin.hpp"
#include "scene/fit.hpp"

namespace wireview {

namespace {

bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
bool SameBits(bool a, bool b) { return a == b; }
bool SameBits(const Vector& a, const Vector& b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

// Every field of the camera, bit for bit: a 0 and a -0, or two NaNs of other
// bits, count as different, so that nothing the frame might tell apart is
// taken as the same. The binding names every field, so a field added to
// CameraState does not compile here until it is compared as well.
bool SameBits(const CameraState& a, const CameraState& b) {
  const auto& [pitch_a, yaw_a, pos_a, roll_a, fov_a, l_a, u_a, w_a, n2_a, n_a, valid_a, move_a, turn_a] = a;
  const auto& [pitch_b, yaw_b, pos_b, roll_b, fov_b, l_b, u_b, w_b, n2_b, n_b, valid_b, move_b, turn_b] = b;
  return SameBits(pitch_a, pitch_b) && SameBits(yaw_a, yaw_b) && SameBits(pos_a, pos_b) &&
         SameBits(roll_a, roll_b) && SameBits(fov_a, fov_b) && SameBits(l_a, l_b) && SameBits(u_a, u_b) &&
         SameBits(w_a, w_b) && SameBits(n2_a, n2_b) && SameBits(n_a, n_b) && SameBits(valid_a, valid_b) &&
         SameBits(move_a, move_b) && SameBits(turn_a, turn_b);
}

bool SameStyle(const DrawingStyle& a, const DrawingStyle& b) {
  return a.edges == b.edges && a.hidden == b.hidden && SameBits(a.crease_degrees, b.crease_degrees) &&
         a.aspect == b.aspect && a.segments == b.segments;
}

bool SameBits(const AreaBounds& a, const AreaBounds& b) {
  return SameBits(a.left, b.left) && SameBits(a.top, b.top) && SameBits(a.width, b.width) &&
         SameBits(a.height, b.height);
}

// The frame's messages go on to the surface; this notes that one was shown.
class NotingMessages final : public MessageSink {
 public:
  explicit NotingMessages(MessageSink& to) : to_(to) {}
  void ShowMessage(std::string_view text, int style, std::string_view title) override {
    shown = true;
    to_.ShowMessage(text, style, title);
  }
  bool shown = false;

 private:
  MessageSink& to_;
};

}  // namespace

std::string StatusText(double value) {
  const double hundredfold = value * 100.0;
  if (!std::isfinite(hundredfold)) return NumberToText(value);
  return NumberToText(std::floor(hundredfold) / 100.0);
}

FrameOptions FrameOptionsFromEnvironment() {
  FrameOptions options;
  options.path = ChooseProjectionPath(std::getenv("WIREVIEW_PROJECTION"), Avx2Usable());
  return options;
}

Viewer::Viewer(Canvas& canvas, Surface& surface, const FrameOptions& frame)
    : canvas_(canvas), surface_(surface), frame_options_(frame) {}
Viewer::~Viewer() = default;

void Viewer::SetThreads(int threads) {
  if (threads <= 1) {
    parallel_.reset();
  } else if (!parallel_ || parallel_->threads() != threads) {
    parallel_ = std::make_unique<ParallelFrame>(threads, frame_options_);
  }
}

void Viewer::StartCamera() {
  // At start-up the camera is all zeros already; a later load starts it from
  // the same zeros, so no earlier turn or roll carries over.
  world_.camera = CameraState{};
  drag_x_ = 0.0;
  drag_y_ = 0.0;
  orbit_x_ = 0.0;
  orbit_y_ = 0.0;
  SetCameraDefaults(world_.camera);
  surface_.SetLabelText(StatusLabel::LabelFOV, NumberToText(world_.camera.Fov));
}

void Viewer::StartSceneCamera() {
  // An imported model is flown at its own pace: holding a key for a second
  // (100 ticks) moves a quarter of the largest side of its box, however large
  // the model is in the file's units. Other scenes keep the start-up step.
  if (model_vertices_ > 0) {
    if (const std::optional<SceneBox> box = VisibleBox(world_.Objects)) {
      const double largest =
          std::max({box->high.x - box->low.x, box->high.y - box->low.y, box->high.z - box->low.z});
      const auto step = static_cast<float>(largest / 400.0);
      if (std::isfinite(step) && step > 0.0F) world_.camera.MoveStep = step;
    }
  }
  if (start_view_) SetView(*start_view_);
}

void Viewer::Load() {
  StartCamera();
  last_frame_.reset();
  BuildScene(world_.Objects);
  world_.flight_slot = kViperSlot;
  scene_style_ = SceneStyle{};
  model_vertices_ = 0;
  lines_.Reset();
  ++scene_version_;
  StartSceneCamera();
}

void Viewer::ReplaceScene(std::unique_ptr<Scene> scene) {
  if (!scene) return;
  world_.Objects = std::move(scene->Objects);
  world_.flight_slot = scene->flight_slot;
  scene_style_ = scene->style;
  model_vertices_ = scene->model_vertices;
  lines_.Reset();
  ++scene_version_;
}

void Viewer::Load(std::unique_ptr<Scene> scene) {
  if (!scene) {
    Load();
    return;
  }
  StartCamera();
  last_frame_.reset();
  ReplaceScene(std::move(scene));
  StartSceneCamera();
}

void Viewer::ResetCamera() {
  StartCamera();
  StartSceneCamera();
}

void Viewer::SetView(StandardView view) {
  const std::optional<SceneBox> box = VisibleBox(world_.Objects);
  if (!box) return;
  CameraState& camera = world_.camera;
  const CameraState before = camera;
  camera.CamPos = box->Centre();
  camera.l = ViewDirection(view);
  camera.Roll = 0.0;
  camera.BasisValid = false;
  if (!Fit()) camera = before;
}

void Viewer::BuildCameraBasis() {
  // A basis that cannot be built fails here as it would in the frame's first
  // projection, which skips the statement the same way and tries again.
  try {
    checkNok(world_.camera);
  } catch (const RuntimeError&) {
  }
}

void Viewer::SetDrawingStyle(const DrawingStyle& style) { style_ = style; }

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
  // Dragging right carries the scene to the right, so the camera turns left;
  // dragging down carries it down, so the camera looks up.
  const DragAngles angles = AnglesOf(dx, dy);
  TurnBy(world_.camera, -angles.across, angles.up);
}

Viewer::DragAngles Viewer::AnglesOf(double dx, double dy) const {
  const AreaBounds area = canvas_.Bounds();
  const double fov = world_.camera.Fov;
  // A pixel up is as many degrees as the projection gives it.
  const float up_span = aspect() == Aspect::True ? area.width : area.height;
  return DragAngles{area.width > 0.0F ? dx * fov / static_cast<double>(area.width) : 0.0,
                    up_span > 0.0F ? dy * fov / static_cast<double>(up_span) : 0.0};
}

Aspect Viewer::aspect() const { return style_.aspect.value_or(scene_style_.aspect); }

void Viewer::Orbit(double dx, double dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  orbit_x_ += dx;
  orbit_y_ += dy;
}

void Viewer::ApplyOrbit() {
  if (orbit_x_ == 0.0 && orbit_y_ == 0.0) return;
  const double dx = std::exchange(orbit_x_, 0.0);
  const double dy = std::exchange(orbit_y_, 0.0);
  const std::optional<SceneBox> box = VisibleBox(world_.Objects);
  if (!box) return;
  // Dragging right pulls the scene's near side to the right: the camera goes
  // round to its left. Dragging down pulls it down: the camera rises over it.
  const DragAngles angles = AnglesOf(dx, dy);
  OrbitBy(world_.camera, box->Centre(), angles.across, angles.up);
}

bool Viewer::Fit() {
  // The camera's own basis, built on a copy: the camera itself only moves.
  CameraState seen = world_.camera;
  try {
    checkNok(seen);
  } catch (const RuntimeError&) {
    return false;
  }
  const AreaBounds area = canvas_.Bounds();
  const FitSlopes slopes = FitSlopesFor(aspect(), area.width, area.height);
  const Vector eye = seen.CamPos;
  bool any = false;
  double depth = 0.0;
  for (const SceneObject& object : world_.Objects) {
    if (!object.Visible || !object.Points.allocated()) continue;
    for (const ScenePoint& point : object.Points.items()) {
      const Vector r{(static_cast<double>(point.x) + object.Pos.x) - eye.x,
                     (static_cast<double>(point.y) + object.Pos.y) - eye.y,
                     (static_cast<double>(point.z) + object.Pos.z) - eye.z};
      if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z)) continue;
      const auto along = [&r](const Vector& axis) { return r.x * axis.x + r.y * axis.y + r.z * axis.z; };
      const double needed = FitDepth(along(seen.n2), along(seen.n), along(seen.l), slopes);
      depth = any ? std::max(depth, needed) : needed;
      any = true;
    }
  }
  if (!any) return false;
  const Vector moved{eye.x - depth * seen.l.x, eye.y - depth * seen.l.y, eye.z - depth * seen.l.z};
  if (!std::isfinite(moved.x) || !std::isfinite(moved.y) || !std::isfinite(moved.z)) return false;
  world_.camera.CamPos = moved;
  return true;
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
  const DrawingStyle style = last_frame_->style;
  if (world_.flight_slot == kNoFlight) {
    DrawFrame(canvas, camera, shown_before, labels, style);
    return;
  }
  // The flying object may have moved on since; it is drawn where the frame
  // had it.
  Vector& flying = world_.Objects[static_cast<std::size_t>(world_.flight_slot)].Pos;
  const Vector now = flying;
  flying = last_frame_->flight_pos;
  try {
    DrawFrame(canvas, camera, shown_before, labels, style);
  } catch (...) {
    flying = now;
    throw;
  }
  flying = now;
}

void Viewer::DrawFrame(Canvas& canvas, CameraState& camera, MessageSink& messages, bool labels,
                       const DrawingStyle& style) {
  FrameLines lines = lines_.Prepare(world_.Objects, camera, style);
  lines.aspect = style.aspect.value_or(scene_style_.aspect);
  lines.segments = style.segments.value_or(scene_style_.segments);
  FrameWay way = FrameWay::Sequential;
  if (parallel_) {
    way = parallel_->Render(world_.Objects, camera, canvas, messages, labels, lines);
  } else {
    RenderFrame(world_.Objects, camera, canvas, messages, labels, lines, frame_options_.path);
  }
  switch (way) {
    case FrameWay::Sequential: ++frame_counts_.sequential; break;
    case FrameWay::Parallel: ++frame_counts_.parallel; break;
    case FrameWay::FellBack: ++frame_counts_.fell_back; break;
  }
}

bool Viewer::LastFrameHasHiddenLines() const {
  return last_frame_ && last_frame_->style.hidden != HiddenMode::Show && SceneHasFaces();
}

bool Viewer::SceneHasFaces() const {
  return std::any_of(world_.Objects.begin(), world_.Objects.end(),
                     [](const SceneObject& object) { return !object.faces.empty(); });
}

bool Viewer::Tick(Redraw redraw) {
  CameraState& camera = world_.camera;
  // The drag turns first, before the key steps.
  ApplyDrag();
  ApplyOrbit();
  // The steps cannot overflow: a move adds at most 0.1 of a unit vector, which
  // leaves even the largest finite position finite, and turns keep l a unit.
  ApplyMotion(camera, world_.keys);

  // The five 64-bit camera values, X first; LabelFOV shows the field of
  // view only when it changes.
  for (const StatusLabelInfo& info : StatusLabels()) {
    if (info.value != nullptr) surface_.SetLabelText(info.label, StatusText(info.value(camera)));
  }

  ApplyStaleBasisRule(camera, world_.keys);
  // The check box is read once, as the frame begins: the frame and its
  // record draw the labels alike.
  const FrameInputs inputs{camera, scene_version_, canvas_.Bounds(), surface_.LabelsChecked(), style_};
  const bool same = drawn_ && SameBits(inputs.camera, drawn_->inputs.camera) &&
                    inputs.scene_version == drawn_->inputs.scene_version &&
                    SameBits(inputs.area, drawn_->inputs.area) && inputs.labels == drawn_->inputs.labels &&
                    SameStyle(inputs.style, drawn_->inputs.style);
  const bool draw = redraw == Redraw::EveryTick || !same;
  if (draw) {
    const Vector flight_pos = world_.flight_slot == kNoFlight
                                  ? Vector{}
                                  : world_.Objects[static_cast<std::size_t>(world_.flight_slot)].Pos;
    last_frame_ = FrameRecord{camera, flight_pos, inputs.area, inputs.labels, style_};
    drawn_.reset();
    NotingMessages messages(surface_);
    DrawFrame(canvas_, camera, messages, inputs.labels, style_);
    if (!messages.shown) drawn_ = DrawnFrame{inputs, camera};
  } else {
    // The frame the canvas shows is the one this frame would draw; what it
    // would leave of the camera is what that one left.
    camera = drawn_->camera_after;
  }

  if (FlyViper_ && world_.flight_slot != kNoFlight) {
    Vector& pos = world_.Objects[static_cast<std::size_t>(world_.flight_slot)].Pos;
    pos.z = pos.z - 0.05;
    ++scene_version_;
  }
  return draw;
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
