#pragma once

#include <memory>
#include <stop_token>
#include <string>

#include "import/child_process.hpp"
#include "import/convert.hpp"
#include "scene/scene.hpp"

namespace wireview {

struct OpenedScene {
  std::unique_ptr<SceneTable> table;  // the whole scene; null on failure
  // One line, "FILE: REASON", or "FILE:LINE: REASON" where a line of a native
  // scene file is at fault; empty on success.
  std::string error;
  bool ok() const { return table != nullptr; }
};

// Opens a scene file of any kind the viewer reads. A file whose first line
// is the native header is read here with the native reader; any other file
// is imported in a child process (ImportInChild), whatever it is called.
// `progress` hears the points read so far; a stop request abandons the load.
OpenedScene OpenScene(const std::string& path, const ImportOptions& options = {},
                      const ImportProgress& progress = {}, std::stop_token cancel = {},
                      const ChildSettings& child = {});

}  // namespace wireview
