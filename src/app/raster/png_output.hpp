#pragma once

#include <QImage>
#include <optional>
#include <string>

namespace wireview {

// Writes `image` as a PNG to `path` by OutputFile's rules (a regular file or
// a new name replaced whole or not at all, a symlink's target replaced, a
// device or FIFO written in place), encoding straight into the output.
// Returns nothing on success, or the reason it failed.
std::optional<std::string> WritePng(const QImage& image, const std::string& path);

}  // namespace wireview
