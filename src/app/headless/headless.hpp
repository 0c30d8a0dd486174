#pragma once

#include <memory>
#include <optional>
#include <string>

#include "camera/standard_view.hpp"
#include "scene/drawing_style.hpp"
#include "scene/fit.hpp"
#include "scene/scene.hpp"

class QGuiApplication;

namespace wireview {

// The raster code draws text through Qt's font machinery, which needs a
// QGuiApplication: one on the offscreen platform, which needs no display,
// with Qt's remarks about its environment kept off standard error and the
// font configuration set aside (UseEmptyFontConfiguration). Nothing when
// there is one already.
std::unique_ptr<QGuiApplication> MakeGuiApplication();

struct HeadlessOptions {
  std::string script = "-";  // "-" is standard input
  std::string trace = "-";   // "-" is standard output
  std::string png;           // empty: no picture
  std::string svg;           // the picture as SVG; empty: none
  std::string frames;        // a folder for the picture after every tick; empty: none
  int width = kStartWidth;
  int height = kStartHeight;
  int threads = 1;  // the frame's threads; 1 is the sequential renderer
  // How the frames draw edges and what faces hide, from the first frame on;
  // the script's `hidden` and `edges` change it.
  DrawingStyle style;
  // The view the scene starts in; none: the start-up camera.
  std::optional<StandardView> view;
};

// Runs the viewer from a script, writing the trace (and the PNG and SVG). Returns the
// exit status: 0 after the last line (or when the trace's reader goes away),
// 2 at a bad script line or when an output is the same file as the script or
// another output, 1 when a file cannot be read or written or a picture or a
// line does not fit in memory. Messages go to standard error, one line each.
// Every output is written by OutputFile's rules: nothing it replaces is
// destroyed, and a failed run leaves the names as they were. The trace, the
// PNG and the SVG are finished one after another and published together
// (PublishTogether), so that they are all new or all as they were. SIGTERM,
// SIGINT and SIGHUP end the run by the signal itself, after removing the
// temporary files of the outputs not yet published (SignalCleanup), so they
// too leave the names as they were.
// With `scene`, start-up loads it instead of the built-in scene.
int RunHeadless(const HeadlessOptions& options, std::unique_ptr<Scene> scene = nullptr);

}  // namespace wireview
