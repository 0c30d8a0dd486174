#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "import/convert.hpp"
#include "import/read_failure.hpp"
#include "scene/io/scene_read.hpp"

namespace wireview {

// A model as the import library hands it over: one entry per placement of a
// mesh, or why there is none. Not yet a scene (the converter makes one), so
// it is a result of its own with the same report; a model that read always
// has meshes, since one without any is refused, so it read when there is no
// reason. A skeleton counts as a mesh here.
struct ModelReadResult : ReadReport {
  std::vector<MeshInput> meshes;
  std::size_t file_meshes = 0;  // the file's meshes (placements may repeat them)
  bool ok() const { return error.empty(); }
};

// Hears how much of the file the library has read, 0 to 1.
using ReadProgress = std::function<void(double fraction)>;

// Reads a model file with the import library, one entry per placement of a
// mesh in the file's mesh order, with its node transforms applied and turned
// into the viewer's axes (`options.up`), and after them, when the file has
// skeletons, one entry of their stick figure: the joints as points labelled
// with their names, the bones as segments (assimp_reader.cpp,
// CollectSkeleton). Every file the library opens is
// admitted by a file system of our own that keeps to the model's folder;
// UTF-16 text is read as the UTF-8 it stands for. Everything the library
// hands back is checked before it is used. A failure is one line in the
// user's terms: not a model file, a damaged file, a reference outside the
// folder, UTF-16 it cannot read, or no geometry. Runs only in the import
// child: the library parses untrusted files.
ModelReadResult ReadModelFile(const std::string& path, const ImportOptions& options = {},
                              const ReadProgress& progress = {});

}  // namespace wireview
