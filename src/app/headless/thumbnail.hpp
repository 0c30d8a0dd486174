#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "camera/standard_view.hpp"
#include "scene/drawing_style.hpp"
#include "scene/scene.hpp"

namespace wireview {

// A file manager's preview of a model file (the freedesktop.org thumbnailer
// `wireview --thumbnail %i %o %s`): the model as the viewer shows it on
// opening, without the texts, as a PNG of `size` pixels on its larger side.
struct ThumbnailOptions {
  std::string input;   // a path or a file:// URI, as the file manager gives it
  std::string output;  // the PNG
  int size = 0;
  // A preview shows the model's surfaces as they are seen: what faces hide
  // is left out, unless the command line says otherwise.
  DrawingStyle style = {.hidden = HiddenMode::Remove};
  // The view the model is seen in; none: as the viewer opens it.
  std::optional<StandardView> view;
};

// SIZE: 1 to kMaxSide pixels, in plain decimal digits.
std::optional<int> ParseThumbnailSize(std::string_view text);

// The picture's width and height: the shape of the viewer's start-up picture
// (556 × 452, which the projection fills across its whole width and height),
// `size` pixels wide, at least one pixel high.
std::pair<int, int> ThumbnailSize(int size);

// The path of the file a thumbnailer's input names. A file manager gives a
// path, or a file:// URI (an empty host or "localhost", %XX escapes
// decoded); nothing for a URI of another scheme or one that is malformed
// (a bad escape, an escaped NUL, a query or fragment, a relative path).
// Anything that does not start with SCHEME:// is a path as it is.
std::optional<std::string> ThumbnailInputPath(std::string_view input);

// Draws the fitted first frame of `scene` (the frame of the second tick, as
// the README's pictures are: the first builds the camera's basis) in the
// options' drawing style at the thumbnail's size, without the point labels and the camera vectors in the
// corner, and writes it to the output as a PNG by OutputFile's rules.
// Returns the exit status: 0, or 1 with one line on standard error.
int RunThumbnail(const ThumbnailOptions& options, std::unique_ptr<Scene> scene);

}  // namespace wireview
