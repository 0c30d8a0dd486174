#pragma once

#include <string>
#include <vector>

#include "import/convert.hpp"

namespace wireview {

struct ModelReadResult {
  std::vector<MeshInput> meshes;
  std::string error;  // one line; empty on success
  bool ok() const { return error.empty(); }
};

// Reads a model file with the import library, one entry per mesh in the
// file's order (a mesh placed by several nodes once per node), with the node
// transforms applied. Everything the library hands back is checked before it
// is used. Runs only in the import child: the library parses untrusted
// files.
ModelReadResult ReadModelFile(const std::string& path);

}  // namespace wireview
