/*
 * Finds the model files of a folder and works out places among them. ModelFilesIn reads the names,
 * keeps those IsModelFileName accepts and sorts them; PlaceInListing and StepInListing search that
 * order by halves, so a listing made elsewhere must be sorted the same way. StampOfFolder gives a
 * cheap mark by which a caller can tell whether a folder changed. PlaceInFolder and StepInFolder
 * read the folder afresh on every call and block meanwhile.
 */
#include "app/folder_files.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace wireview {
namespace {

namespace fs = std::filesystem;

// The native format's and the import library's extensions, lower case and
// sorted, as Assimp::Importer::GetExtensionList gives them.
constexpr std::array<std::string_view, 70> kExtensions = {
    "3d",   "3ds",   "3mf", "ac",      "ac3d",      "acc",     "amf",  "ase",     "ask",  "assbin",
    "b3d",  "blend", "bsp", "bvh",     "cob",       "csm",     "dae",  "dxf",     "enff", "fbx",
    "glb",  "gltf",  "hmp", "ifc",     "ifczip",    "iqm",     "irr",  "irrmesh", "lwo",  "lws",
    "lxo",  "md2",   "md3", "md5anim", "md5camera", "md5mesh", "mdc",  "mdl",     "mesh", "mot",
    "ms3d", "ndo",   "nff", "obj",     "off",       "ogex",    "pk3",  "ply",     "pmx",  "prj",
    "q3o",  "q3s",   "raw", "scn",     "sib",       "smd",     "step", "stl",     "stp",  "ter",
    "uc",   "vta",   "wvs", "x",       "x3d",       "x3db",    "xgl",  "xml",     "zae",  "zgl",
};

static_assert(std::is_sorted(kExtensions.begin(), kExtensions.end()), "kExtensions is searched by halves");

// Changes ASCII letters only, whatever the locale, which is enough for the extensions in the
// table.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::span<const std::string_view> ModelFileExtensions() { return kExtensions; }

// A bare "cube.obj" gives ".", which can be opened as a folder where an empty path cannot.
std::string FolderOfFile(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// Only the part after the last dot counts, in either case: "a.b.OBJ" passes, while ".obj", "a."
// and "obj" do not.
bool IsModelFileName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
  std::string extension(name.substr(dot + 1));
  // The longest listed extension, "md5camera", has 9 letters, so this cap turns away no model
  // file.
  if (extension.size() > 16) return false;
  std::transform(extension.begin(), extension.end(), extension.begin(), Lower);
  return std::binary_search(kExtensions.begin(), kExtensions.end(), std::string_view(extension));
}

// None means the folder could not be read or the listing was stopped; a readable folder without
// model files gives an empty list instead.
std::optional<std::vector<std::string>> ModelFilesIn(const std::string& folder,
                                                     const std::atomic<bool>* stop) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  std::vector<std::string> names;
  // A failed increment sets the error and makes the iterator the end one, so the loop ends and the
  // check after it discards the partial list.
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return std::nullopt;
    const std::string name = entries->path().filename().string();
    if (name.empty() || name.front() == '.' || !IsModelFileName(name)) continue;
    // Kept apart from `error`, so that one entry that cannot be examined is left out without
    // failing the whole listing. Links are followed, so a link to a regular file counts.
    std::error_code ignored;
    if (entries->is_regular_file(ignored)) names.push_back(name);
  }
  if (error) return std::nullopt;
  // Directory order is unspecified. This one compares bytes, so "B.obj" comes before "a.obj".
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<FolderStamp> StampOfFolder(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  // Device and inode tell a different folder under the same name; the time, joined into
  // nanoseconds (2 s and 5 ns give 2'000'000'005), tells changed entries.
  return FolderStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// Compares the file name alone, so the caller must see to it that the listing is of the path's
// folder.
std::optional<FolderPlace> PlaceInListing(const FolderListing& listing, const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  const std::vector<std::string>& names = listing.names;
  const auto it = std::lower_bound(names.begin(), names.end(), name);
  if (it == names.end() || *it != name) return std::nullopt;
  return FolderPlace{path, static_cast<std::size_t>(it - names.begin()), names.size()};
}

std::optional<FolderPlace> StepInListing(const FolderListing& listing, const std::string& path,
                                         long long step) {
  const std::vector<std::string>& names = listing.names;
  if (names.empty()) return std::nullopt;
  const std::string name = fs::path(path).filename().string();
  const auto count = static_cast<long long>(names.size());
  const auto it = std::lower_bound(names.begin(), names.end(), name);
  auto at = static_cast<long long>(it - names.begin());
  const bool present = it != names.end() && *it == name;
  // A name not among them stands just before `at`: the next is `at` itself.
  if (!present && step > 0) --at;
  // Reducing the step first keeps the sum from overflowing, and adding count lifts a negative
  // remainder. With names a, b, d, a step of -1 from a gives -1, then 2, which is d. From the
  // absent c, `at` is 2: a step of 1 lowers it to 1 and lands on d, and a step of -1 lands on b.
  const long long place = (((at + step % count) % count) + count) % count;
  const std::string& chosen = names[static_cast<std::size_t>(place)];
  const fs::path parent = fs::path(path).parent_path();
  // A path given without a folder stays without one, so it keeps the form the caller used.
  return FolderPlace{parent.empty() ? chosen : (parent / chosen).string(), static_cast<std::size_t>(place),
                     names.size()};
}

std::optional<FolderPlace> PlaceInFolder(const std::string& path) {
  std::optional<std::vector<std::string>> names = ModelFilesIn(FolderOfFile(path));
  if (!names) return std::nullopt;
  FolderListing listing;
  // The folder field stays empty, since PlaceInListing reads only the names.
  listing.names = std::move(*names);
  return PlaceInListing(listing, path);
}

std::optional<FolderPlace> StepInFolder(const std::string& path, int step) {
  std::optional<std::vector<std::string>> names = ModelFilesIn(FolderOfFile(path));
  if (!names) return std::nullopt;
  FolderListing listing;
  listing.names = std::move(*names);
  return StepInListing(listing, path, step);
}

}  // namespace wireview
