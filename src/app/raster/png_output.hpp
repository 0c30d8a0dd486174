#pragma once

#include <QImage>
#include <optional>
#include <string>

namespace wireview {

class OutputFile;

// Writes `image` as a PNG to `path` by OutputFile's rules (a regular file or
// a new name replaced whole or not at all, a symlink's target replaced, a
// device or FIFO written in place), encoding straight into the output.
// Returns nothing on success, or the reason it failed.
std::optional<std::string> WritePng(const QImage& image, const std::string& path);
// Encodes `image` as a PNG into the open output `out`, which the caller
// finishes and publishes (or drops on failure). Returns nothing on success,
// or the reason it failed.
std::optional<std::string> WritePng(const QImage& image, OutputFile& out);

}  // namespace wireview
