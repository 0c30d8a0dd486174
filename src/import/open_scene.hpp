#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "import/child_process.hpp"
#include "import/convert.hpp"
#include "scene/io/scene_text.hpp"

namespace wireview {

// The address-space limit of the import child for a file of `file_bytes`:
// 2 GiB and forty times the file, at most `ceiling` and three quarters of
// this machine's memory (never below 2 GiB).
std::uint64_t AddressSpaceFor(std::uint64_t file_bytes, std::uint64_t ceiling);

// Opens a scene file of any kind the viewer reads. A file whose first line
// names the native format is read here with the native reader; any other
// file is imported in a child process (ImportInChild), whatever it is
// called. `progress` hears how far the load has got (the bytes read of a
// native file, the import's own reports otherwise) and abandons the load by
// returning false; so does `cancel` becoming true. On failure the result's
// error is the whole one-line message, "FILE: REASON", or "FILE:LINE:
// REASON" where a line of a native file is at fault (its line is then in
// `line`). Warnings, of a scene that loaded, are "FILE: WHAT".
SceneReadResult OpenScene(const std::string& path, const ImportOptions& options = {},
                          const LoadProgress& progress = {}, const std::atomic<bool>* cancel = nullptr,
                          const ChildSettings& child = {});

}  // namespace wireview
