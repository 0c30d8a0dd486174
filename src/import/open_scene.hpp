#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "import/child_process.hpp"
#include "import/import_options.hpp"
#include "scene/io/scene_read.hpp"

namespace wireview {

// What a file to open is, whatever it is called: a native scene file, known
// by its first line (IsSceneTextHeader), or a model for the import library.
enum class SceneFileKind { Native, Model };

// The kind of the file `path`, from at most the first kMaxSceneHeader bytes of
// its first line: a longer first line, or none, is a model's. Nothing when it
// cannot be opened as a regular file or read. It is opened without waiting,
// as OpenScene opens it, so that a FIFO costs nothing: cheap enough for the
// window's own thread.
std::optional<SceneFileKind> SceneFileKindOf(const std::string& path);

// The address-space limit of the import child for a file of `file_bytes`:
// 2 GiB and forty times the file, at most `ceiling` and at most three
// quarters of this machine's memory (which counts as at least 2 GiB). The
// ceiling is a cap of its own: a lower one (a thumbnail's) always holds.
std::uint64_t AddressSpaceFor(std::uint64_t file_bytes, std::uint64_t ceiling);

// Opens a scene file of any kind the viewer reads. A file whose first line
// names the native format is read here with the native reader; any other
// file is imported in a child process (ImportInChild), whatever it is
// called; a model file larger than the child's memory limit is refused
// before any child starts, as too large. `progress` hears how far the load has got (the bytes read of a
// native file, the import's own reports otherwise) and abandons the load by
// returning false; so does `cancel` becoming true. On failure the result's
// error is the whole one-line message, "FILE: REASON", or "FILE:LINE:
// REASON" where a line of a native file is at fault (its line is then in
// `line`). Warnings, of a scene that loaded, are "FILE: WHAT"; so are the
// notes, for where diagnostics are asked for.
SceneReadResult OpenScene(const std::string& path, const ImportOptions& options = {},
                          const LoadProgress& progress = {}, const std::atomic<bool>* cancel = nullptr,
                          const ChildSettings& child = {});

}  // namespace wireview
