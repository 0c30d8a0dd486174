#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "camera/standard_view.hpp"
#include "io/output_file.hpp"
#include "scene/drawing_style.hpp"
#include "scene/fit.hpp"
#include "scene/scene.hpp"

namespace wireview {

// The picture's format: SVG for a name ending in ".svg" (in any case), PNG
// for any other name and for standard output.
enum class PictureFormat { Png, Svg };
PictureFormat PictureFormatOf(std::string_view output);

// A picture of a scene's start view, as `--output` and a thumbnail make it:
// the scene loaded as start-up loads it and drawn in one frame, the first
// the viewer shows, on the threads given, then written to a file. Each field
// is one choice of how the view is drawn; the command line fills them for
// both modes alike.
struct PictureOptions {
  std::string output;  // the file; "-" is standard output
  PictureFormat format = PictureFormat::Png;
  // The viewer's start-up picture.
  int width = kStartWidth;
  int height = kStartHeight;
  // A picture shows the model's surfaces as they are seen: what faces hide
  // is left out, unless the command line says otherwise.
  DrawingStyle style = {.hidden = HiddenMode::Remove};
  // The camera vectors in the top-left corner, as the viewer prints them; a
  // thumbnail leaves them out. The point labels are off, as at start-up.
  bool texts = true;
  int threads = 1;  // the frame's threads; every count draws the same
  // The view the scene is seen in; none: the start-up camera.
  std::optional<StandardView> view = std::nullopt;
};

// Whether the picture's file could be written (io/output_file.hpp's
// CheckOutput, admitting `admitted`; standard output must be open): 0 or the
// errno value (or kNotAFile). Found before the model is read.
int CheckPicture(const PictureOptions& options, OutputsAdmitted admitted = OutputsAdmitted::Any);
// The one line for a picture that cannot be written, without "wireview: ".
std::string CannotWritePicture(const PictureOptions& options, const std::string& reason);

// Draws the start view of `scene` (the built-in scene when null) in one
// frame and writes it in the options' format, by OutputFile's
// rules: nothing it replaces is destroyed, and a failure leaves the name as
// it was. The frame is the one a second tick after the load draws (the
// camera's basis is built before it, not by a frame drawn and thrown away),
// so a one-frame picture has the same bits as the picture of two ticks.
// `name` is the scene's name in messages. Returns the exit status: 0, or 1
// with one line on standard error.
int WritePicture(const PictureOptions& options, const std::string& name, std::unique_ptr<Scene> scene);

}  // namespace wireview
