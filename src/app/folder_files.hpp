#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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

// Those extensions, lower case and sorted, without their dots: what a folder
// is browsed by and what the open dialog offers.
std::span<const std::string_view> ModelFileExtensions();

// The model files of `folder` (IsModelFileName), in byte order of their
// names: regular files and links to them, not hidden (a name starting with a
// dot). Nothing when the folder cannot be read, or when `stop` (if given)
// becomes true before the whole folder is read.
std::optional<std::vector<std::string>> ModelFilesIn(const std::string& folder,
                                                     const std::atomic<bool>* stop = nullptr);

// The folder a file is in, as its path names it: "." for a bare name.
std::string FolderOfFile(const std::string& path);

// What tells that a folder's entries may have changed: which folder it is
// (a folder renamed over it is another) and when its entries last changed.
struct FolderStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t changed_ns = 0;  // the folder's modification time
  bool operator==(const FolderStamp&) const = default;
};

// The stamp of `folder` now; none when it cannot be looked at.
std::optional<FolderStamp> StampOfFolder(const std::string& folder);

// A file system keeps modification times to a tick of its own (a few
// milliseconds, a second or two on some), so a folder changed again within
// the tick of the change before keeps its stamp: a stamp taken this soon
// after its change does not vouch for the folder's entries.
inline constexpr std::int64_t kStampSettledNs = 2'000'000'000;

// The model files of one folder as they were listed once, in byte order of
// their names (ModelFilesIn), with the folder's stamp taken just before:
// nothing of the folder is read again to step through them.
struct FolderListing {
  std::string folder;  // as FolderOfFile gives it
  std::optional<FolderStamp> stamp;
  // Whether the stamp was taken too soon after the folder's change to vouch
  // for the names (kStampSettledNs).
  bool stamp_unsettled = true;
  // False when the folder could not be read: there is nothing to step to.
  bool readable = false;
  std::vector<std::string> names;
};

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
// The same among the names of `listing`, which is of the folder of `path`.
std::optional<FolderPlace> PlaceInListing(const FolderListing& listing, const std::string& path);

// The model file `step` places on from `path` in its folder (1 the next, -1
// the one before), wrapping around at the ends: after the last comes the
// first again. A `path` that is not among them (removed meanwhile, or not
// named as a model) steps from where its name would stand. None when the
// folder holds no model file, or cannot be read.
std::optional<FolderPlace> StepInFolder(const std::string& path, int step);
// The same among the names of `listing`, which is of the folder of `path`;
// `step` may be any number of places, either way.
std::optional<FolderPlace> StepInListing(const FolderListing& listing, const std::string& path,
                                         long long step);

}  // namespace wireview
