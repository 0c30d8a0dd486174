#pragma once

#include <memory>
#include <string_view>

#include "app/surface.hpp"
#include "camera/camera.hpp"
#include "camera/motion.hpp"
#include "render/parallel_frame.hpp"
#include "scene/scene.hpp"

namespace wireview {

// The program-wide state: the scene table, the camera and the held keys.
struct World {
  SceneTable Objects;
  CameraState Camera;
  KeyFlags Keys;
};

// The prompt of each status label's input box.
std::string_view PromptFor(StatusLabel label);

// The text a status label shows for a camera value: floor(v × 100) / 100 in the
// default form. A value whose hundredfold leaves the 64-bit range is shown as
// it is.
std::string StatusText(double value);

// The window's logic with no toolkit in it: start-up, the tick, key events,
// Command1 and the six label dialogs, all drawn through a Surface. The
// viewer's own run-time errors never leave these handlers; only a failure of
// the surface itself can, and the front ends report it at the event.
class Viewer {
 public:
  explicit Viewer(Surface& surface);
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // The frame runs on `threads` threads, 1 to kMaxThreads; 1 (the start) is
  // the sequential renderer. Every count draws the same frame.
  void SetThreads(int threads);
  int threads() const { return parallel_ ? parallel_->threads() : 1; }
  // The parallel frame, while more than one thread is set.
  ParallelFrame* parallel_frame() { return parallel_.get(); }

  // Start-up: camera defaults, LabelFOV, the built-in scene. No frame is drawn.
  void Load();
  // The same start-up with `scene` in place of the built-in scene. Also how a
  // scene opened at run time replaces the current one: the camera starts
  // afresh, so a fitted model is in view again.
  void Load(std::unique_ptr<SceneTable> scene);
  // Motion for the held keys, five status labels, stale basis, one frame,
  // and the viper's flight.
  void Tick();
  // Command1 runs one extra tick.
  void ClickCommand1() { Tick(); }
  void KeyDown(int code);
  void KeyUp(int code);
  // Opens the label's input box and stores the typed value.
  void ClickLabel(StatusLabel label);

  World& world() { return world_; }
  const World& world() const { return world_; }
  bool FlyViper() const { return FlyViper_; }

 private:
  void StartCamera();

  Surface& surface_;
  World world_;
  bool FlyViper_ = false;
  std::unique_ptr<ParallelFrame> parallel_;
};

}  // namespace wireview
