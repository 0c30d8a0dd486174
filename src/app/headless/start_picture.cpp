#include "app/headless/start_picture.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <utility>

#include "app/headless/headless.hpp"
#include "app/headless/picture_messages.hpp"
#include "app/raster/png_output.hpp"
#include "app/raster/raster_canvas.hpp"
#include "app/raster/svg_text.hpp"
#include "app/raster/textless_canvas.hpp"
#include "app/surface.hpp"
#include "app/svg/svg_canvas.hpp"
#include "app/viewer.hpp"
#include "io/diagnostics.hpp"
#include "io/exit_status.hpp"
#include "io/output_file.hpp"

namespace wireview {
namespace {

// Nobody sees the status labels or answers a box: the labels are off, and a
// range-error box is not shown.
class NoSurface final : public Surface {
 public:
  void SetLabelText(StatusLabel, std::string_view) override {}
  bool LabelsChecked() const override { return false; }
  std::string InputBox(std::string_view, std::string_view) override { return {}; }
  void ShowMessage(std::string_view, int, std::string_view) override {}
};

bool HasFaces(const Scene* scene) {
  return scene != nullptr && std::any_of(scene->Objects.begin(), scene->Objects.end(),
                                         [](const SceneObject& object) { return !object.faces.empty(); });
}

// The one frame on `canvas`. The basis the first frame's projections would
// build is built first, so that this frame is the one the second tick after
// the load draws; a frame drawn only to build it would cost a whole frame.
void DrawStartView(Canvas& canvas, const PictureOptions& options, std::unique_ptr<Scene> scene) {
  NoSurface surface;
  Viewer viewer(canvas, surface, FrameOptionsFromEnvironment());
  viewer.SetThreads(options.threads);
  viewer.SetDrawingStyle(options.style);
  viewer.SetStartView(options.view);
  viewer.Load(std::move(scene));
  viewer.BuildCameraBasis();
  viewer.Tick();
}

// Standard output by one of its names, which OutputFile writes in place.
std::string PathOf(const PictureOptions& options) {
  return options.output == "-" ? std::string("/dev/stdout") : options.output;
}

// A reader of standard output that goes away early (| head) has what it
// wanted: the picture ends quietly, as every output to standard output does.
// A named FIFO whose reader goes away is a failed picture like any other.
bool ReaderWentAway(const PictureOptions& options, const std::string& reason) {
  return reason == ErrorText(EPIPE) && (options.output == "-" || NamesStandardOutput(options.output));
}

int WriteSvgPicture(const PictureOptions& options, const PictureText& text, std::unique_ptr<Scene> scene) {
  // A drawing with hidden lines keeps them in a layer of their own, and a
  // model's dense mesh leaves out what repeats the element before it, as
  // the headless SVG does.
  const bool faces = HasFaces(scene.get());
  const SvgOptions layout_options{.layered = faces && options.style.hidden != HiddenMode::Show,
                                  .no_repeats = faces};
  // A frame that fails leaves through the writer, which drops the document.
  const auto reason = WriteSvg(
      PathOf(options), WholeLayout(options.width, options.height), SvgTextOf(text),
      [&](Canvas& canvas) { DrawStartView(canvas, options, std::move(scene)); }, layout_options);
  if (reason && !ReaderWentAway(options, *reason)) {
    Say(CannotWritePicture(options, *reason));
    return ExitCode(ExitStatus::Failure);
  }
  return ExitCode(ExitStatus::Success);
}

}  // namespace

PictureFormat PictureFormatOf(std::string_view output) {
  constexpr std::string_view kSvg = ".svg";
  if (output.size() <= kSvg.size()) return PictureFormat::Png;
  const std::string_view end = output.substr(output.size() - kSvg.size());
  const bool svg = std::equal(end.begin(), end.end(), kSvg.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
  return svg ? PictureFormat::Svg : PictureFormat::Png;
}

int CheckPicture(const PictureOptions& options, OutputsAdmitted admitted) {
  if (options.output == "-" && ::fcntl(STDOUT_FILENO, F_GETFD) == -1) return EBADF;
  return CheckOutput(PathOf(options), admitted);
}

std::string CannotWritePicture(const PictureOptions& options, const std::string& reason) {
  return CannotWritePicture(options.output == "-" ? std::string("to standard output") : options.output,
                            reason);
}

int WritePicture(const PictureOptions& options, const std::string& name, std::unique_ptr<Scene> scene) {
  const std::unique_ptr<QGuiApplication> app = MakeGuiApplication();
  std::string error;
  const std::optional<PictureText> fixed = FixedText(error);
  // Without its texts any font serves the canvas's layout, and the desktop's
  // is found without the fixed one's file.
  if (!fixed && options.texts) {
    Say(error);
    return ExitCode(ExitStatus::Failure);
  }
  const PictureText text = fixed ? *fixed : DesktopText();
  try {
    if (options.format == PictureFormat::Svg) {
      return WriteSvgPicture(options, text, std::move(scene));
    }
    RasterCanvas picture(options.width, options.height, 1.0, text);
    if (!picture.ok()) {
      Say(NoMemoryForPicture(options.width, options.height));
      return ExitCode(ExitStatus::Failure);
    }
    if (options.texts) {
      DrawStartView(picture, options, std::move(scene));
    } else {
      TextlessCanvas canvas(picture);
      DrawStartView(canvas, options, std::move(scene));
    }
    if (const auto reason = WritePng(picture.image(), PathOf(options));
        reason && !ReaderWentAway(options, *reason)) {
      Say(CannotWritePicture(options, *reason));
      return ExitCode(ExitStatus::Failure);
    }
  } catch (const std::exception& failure) {
    Say(name, ": ", failure.what());
    return ExitCode(ExitStatus::Failure);
  }
  return ExitCode(ExitStatus::Success);
}

}  // namespace wireview
