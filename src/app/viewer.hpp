#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "app/surface.hpp"
#include "camera/camera.hpp"
#include "camera/motion.hpp"
#include "camera/standard_view.hpp"
#include "render/canvas.hpp"
#include "render/frame_lines.hpp"
#include "render/parallel_frame.hpp"
#include "scene/drawing_style.hpp"
#include "scene/scene.hpp"

namespace wireview {

// The program-wide state: the scene table, the camera and the held keys, and
// the slot of the object that Enter's flight moves (kNoFlight: none).
struct World {
  SceneTable Objects;
  CameraState camera;
  KeyFlags keys;
  int flight_slot = kNoFlight;
};

// The frame options of this run: the defaults, with the projection path
// WIREVIEW_PROJECTION asks for ("scalar" forces the scalar path; any other
// value, or none, leaves it to the processor). Read once, where the run makes
// its viewer.
FrameOptions FrameOptionsFromEnvironment();

// How many frames ran each way (render/parallel_frame.hpp), counted from the
// viewer's making: what the threads gave the frames.
struct FrameCounts {
  std::uint64_t sequential = 0;
  std::uint64_t parallel = 0;
  std::uint64_t fell_back = 0;
};

// The text a status label shows for a camera value: floor(v × 100) / 100 in the
// default form. A value whose hundredfold leaves the 64-bit range is shown as
// it is.
std::string StatusText(double value);

// The window's logic with no toolkit in it: start-up, the tick, key events,
// Command1 and the six label dialogs. Frames are drawn on a Canvas; the
// labels, the check box and the boxes are the Surface's. The viewer's own
// run-time errors never leave these handlers; only a failure of the canvas or
// the surface itself can, and the front ends report it at the event.
class Viewer {
 public:
  // `frame` is how the parallel frame runs, for every thread count set.
  Viewer(Canvas& canvas, Surface& surface, const FrameOptions& frame = {});
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // The frame runs on `threads` threads, 1 to kMaxThreads; 1 (the start) is
  // the sequential renderer. Every count draws the same frame.
  void SetThreads(int threads);
  int threads() const { return parallel_ ? parallel_->threads() : 1; }
  // How the frames drawn so far were run.
  const FrameCounts& frame_counts() const { return frame_counts_; }

  // How frames draw edges and what faces hide, from the next frame on (the
  // start: every edge, nothing hidden). A scene without faces draws the same
  // in every style.
  void SetDrawingStyle(const DrawingStyle& style);
  const DrawingStyle& drawing_style() const { return style_; }
  // The aspect frames are drawn with: the style's choice, else the scene's.
  Aspect aspect() const;

  // Start-up: camera defaults, LabelFOV, the built-in scene. No frame is drawn.
  void Load();
  // The same start-up with `scene` in place of the built-in scene. Also how a
  // scene opened at run time replaces the current one: the camera starts
  // afresh, so a fitted model is in view again.
  void Load(std::unique_ptr<Scene> scene);
  // Puts `scene` in place of the current one and leaves the camera as it is.
  void ReplaceScene(std::unique_ptr<Scene> scene);

  // Whether a tick draws its frame when the frame would be the one drawn
  // last.
  enum class Redraw {
    EveryTick,    // always: the headless mode, whose trace has every frame
    WhenChanged,  // only when the frame would differ: the window at rest
  };
  // Motion for the held keys, five status labels, stale basis, one frame,
  // and the flight of the scene's flying object (the viper) while Enter has
  // it on; a scene without one has nothing that flies. Returns whether the
  // frame was drawn.
  //
  // With Redraw::WhenChanged the frame is left out when it would be the same
  // as the last frame drawn, which is then still the picture on the canvas.
  // It is the same when everything it is drawn from is as it was then: the
  // camera as the frame begins (every field, bit for bit), the scene (any
  // load, replacement or move of the flying object counts as a change), the
  // drawing area's bounds and CheckLabels; and the last frame showed no
  // range-error box, since showing it again is part of that frame. The frame
  // is a function of these alone, so the camera is left as that frame left
  // it (with its basis built), and every other step of the tick runs as
  // always. The caller draws anyway when its canvas changed in a way the
  // bounds do not tell.
  bool Tick(Redraw redraw = Redraw::EveryTick);
  // Command1 runs one extra tick.
  void ClickCommand1() { Tick(); }
  void KeyDown(int code);
  void KeyUp(int code);
  // Opens the label's input box and stores the typed value.
  void ClickLabel(StatusLabel label);
  // A drag on the picture with the left button, in pixels to the right and
  // down. Drags add up until the next tick, which turns the camera by their
  // sum before the key steps, so that the scene follows the pointer: with the
  // angular projection a pixel is Fov / width degrees across and Fov / height
  // degrees up. A drag that is not a finite number is ignored.
  void Drag(double dx, double dy);
  // A drag that orbits (the middle button, or Ctrl and the left button), in
  // pixels to the right and down. Orbits add up like drags and are turned at
  // the next tick, after the drag and before the key steps: the camera goes
  // round the centre of the box of the scene's visible points, keeping its
  // distance and ending with the centre in the middle of the picture, a pixel
  // being the drag's angle (Fov / width degrees across, about the camera's u,
  // Fov / height up, about its n2; camera/orbit.hpp). A scene without a
  // visible point has no centre and does not orbit. An orbit that is not a
  // finite number is ignored.
  void Orbit(double dx, double dy);
  // Fit to view: the camera moves along its look direction, back or forward,
  // to where the scene's visible points are all within the fit of the
  // import's fit at load (scene/fit.hpp), seen with the camera's own basis;
  // its direction, roll and field of view stay. A scene without a visible
  // point leaves the camera where it is. Returns whether the camera was put.
  bool Fit();
  // Wheel notches: each one in (positive) multiplies Fov by 0.9, each one out
  // divides it by 0.9, kept within 1 to 179 degrees; LabelFOV shows the new
  // value at once.
  void Wheel(int notches);
  // The start-up camera again, with LabelFOV; the scene, the held keys and
  // the viper's flight stay as they are.
  void ResetCamera();
  // A standard view of the scene: the camera looks along the view's
  // direction (camera/standard_view.hpp) at the centre of the box of the
  // scene's visible points, without roll, from where Fit puts it; its field
  // of view stays. A scene without a visible point leaves the camera as it is.
  void SetView(StandardView view);
  // The view every load and ResetCamera start in, after the start-up camera;
  // none (the start) keeps the start-up camera.
  void SetStartView(std::optional<StandardView> view) { start_view_ = view; }
  // Builds the camera's basis now (checkNok), as the next frame's first
  // projection would. The frame then prints the basis it projects with in
  // its corner instead of the vectors before it, and is the frame a second
  // tick after a load draws: a picture of the start view in one frame.
  void BuildCameraBasis();
  // The drawing area of the last tick's frame; none before the first tick
  // after a load.
  std::optional<AreaBounds> LastFrameArea() const;
  // Draws the last tick's frame once more on `canvas`, from the camera, viper
  // position, CheckLabels and style it was drawn with, on the threads set,
  // and changes nothing else; a
  // range-error box it meets is not shown again. Nothing is drawn before the
  // first tick after a load. The caller sizes the canvas to LastFrameArea().
  void DrawLastFrame(Canvas& canvas);
  // Whether the last tick's frame drew what faces hide apart from the rest
  // (a hidden mode other than show over a scene with faces): its vector
  // picture then holds the visible and the hidden lines in layers of their
  // own.
  bool LastFrameHasHiddenLines() const;
  // Whether the scene on show has faces: a model's surfaces, not the
  // built-in scene's lines.
  bool SceneHasFaces() const;
  // The vertices of the model file the scene on show was imported from
  // (Scene's model_vertices); 0 for a scene that was not imported.
  std::uint64_t model_vertices() const { return model_vertices_; }

  // The scene is changed only by the operations above, which is how a tick
  // knows it changed; the camera may be set from outside as well (tests and
  // benchmarks), since the tick compares it whole.
  const World& world() const { return world_; }
  CameraState& camera() { return world_.camera; }
  bool FlyViper() const { return FlyViper_; }

 private:
  void StartCamera();
  // What a load and ResetCamera do after StartCamera for the scene on show:
  // an imported model's pace, and the start view.
  void StartSceneCamera();
  // One frame on `canvas` in `style`, on the threads set.
  void DrawFrame(Canvas& canvas, CameraState& camera, MessageSink& messages, bool labels,
                 const DrawingStyle& style);
  void ApplyDrag();
  void ApplyOrbit();
  // A drag of (dx, dy) pixels in degrees: the field of view over the area's
  // width across, over its height up; 0 where the area has no width or height.
  struct DragAngles {
    double across;
    double up;
  };
  DragAngles AnglesOf(double dx, double dy) const;

  Canvas& canvas_;
  Surface& surface_;
  World world_;
  bool FlyViper_ = false;
  DrawingStyle style_;
  // How the scene on show asks to be drawn.
  SceneStyle scene_style_;
  // The vertices of the model file the scene on show was imported from; 0
  // for a scene that was not imported.
  std::uint64_t model_vertices_ = 0;
  std::optional<StandardView> start_view_;
  // The line drawing's data of the scene on show.
  SceneLines lines_;
  // The drag not yet turned, in pixels.
  double drag_x_ = 0.0;
  double drag_y_ = 0.0;
  // The orbit not yet turned, in pixels.
  double orbit_x_ = 0.0;
  double orbit_y_ = 0.0;
  // What the last frame was drawn from, for DrawLastFrame.
  struct FrameRecord {
    CameraState camera;
    Vector flight_pos;  // where the flying object was, if there is one
    AreaBounds area;
    bool labels = false;
    DrawingStyle style;
  };
  std::optional<FrameRecord> last_frame_;
  // Counts the scene's changes: Load, ReplaceScene and each step of the
  // flight.
  std::uint64_t scene_version_ = 0;
  // What the last frame drawn was drawn from and what it left of the camera,
  // while that frame may stand for the next one (Redraw::WhenChanged); none
  // after a frame that showed the range-error box or did not end.
  struct FrameInputs {
    CameraState camera;
    std::uint64_t scene_version = 0;
    AreaBounds area;
    bool labels = false;
    DrawingStyle style;
  };
  struct DrawnFrame {
    FrameInputs inputs;
    CameraState camera_after;
  };
  std::optional<DrawnFrame> drawn_;
  FrameOptions frame_options_;
  FrameCounts frame_counts_;
  std::unique_ptr<ParallelFrame> parallel_;
};

}  // namespace wireview
