#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/headless/start_picture.hpp"
#include "scene/scene.hpp"

namespace wireview {

// A file manager's preview of a model file (the freedesktop.org thumbnailer
// `wireview --thumbnail %i %o %s`): the model as the viewer shows it on
// opening, without the texts, as a PNG of `size` pixels on its larger side.
// Where it goes and how it is drawn are the picture's (start_picture.hpp),
// as for `--output`.
struct ThumbnailOptions {
  std::string input;  // a path or a file:// URI, as the file manager gives it
  int size = 0;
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

// Draws the fitted start view of `scene` as `picture` says (its output and
// its view), at the thumbnail's size and without the camera vectors in the
// corner, as a PNG (start_picture.hpp: one frame, the bits of the second
// tick's). Returns the exit status: 0, or 1 with one line on standard error.
int RunThumbnail(const ThumbnailOptions& options, PictureOptions picture, std::unique_ptr<Scene> scene);

}  // namespace wireview
