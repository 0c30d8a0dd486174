#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wireview {

// Whether a file's name ends in an extension the viewer opens, in any case:
// the native scene file's (.wvs) or one of the import library's (Debian's
// assimp 5.2: .obj, .ply, .stl, .off, .gltf, .glb, .dae, .3ds, .fbx, ...).
// The native format is known by its first line whatever the name, but a
// folder is browsed by names.
bool IsModelFileName(std::string_view name);

// The model files of `folder` (IsModelFileName), in byte order of their
// names: regular files and links to them, not hidden (a name starting with a
// dot). Nothing when the folder cannot be read.
std::optional<std::vector<std::string>> ModelFilesIn(const std::string& folder);

// A model file among the model files of its folder: its path, and its place,
// 0 to count - 1.
struct FolderPlace {
  std::string path;
  std::size_t index = 0;
  std::size_t count = 0;
};

// Where `path` is among the model files of its folder; none when it is not
// one of them.
std::optional<FolderPlace> PlaceInFolder(const std::string& path);

// The model file `step` places on from `path` in its folder (1 the next, -1
// the one before), wrapping around at the ends: after the last comes the
// first again. A `path` that is not among them (removed meanwhile, or not
// named as a model) steps from where its name would stand. None when the
// folder holds no model file, or cannot be read.
std::optional<FolderPlace> StepInFolder(const std::string& path, int step);

}  // namespace wireview
