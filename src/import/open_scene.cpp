#include "import/open_scene.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "scene/io/scene_text.hpp"

namespace wireview {
namespace {

// The native header is short: a first line longer than this is not one, and
// a binary file without line breaks is not read whole to find that out.
constexpr std::size_t kMaxHeaderBytes = 256;

SceneReadResult Failure(const std::string& path, const std::string& reason) {
  SceneReadResult failed;
  failed.error = path + ": " + reason;
  return failed;
}

}  // namespace

SceneReadResult OpenScene(const std::string& path, const ImportOptions& options,
                          const SceneReadProgress& progress, const std::atomic<bool>* cancel,
                          const ChildSettings& child) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return Failure(path, "is a directory");
  std::ifstream file(path, std::ios::binary);
  if (!file) return Failure(path, std::string("cannot open: ") + std::strerror(errno));

  std::string first;
  for (int c;
       first.size() <= kMaxHeaderBytes && (c = file.get()) != std::char_traits<char>::eof() && c != '\n';) {
    first.push_back(static_cast<char>(c));
  }
  if (file.bad()) return Failure(path, std::string("cannot read: ") + std::strerror(errno));

  if (first.size() <= kMaxHeaderBytes && IsSceneTextHeader(first)) {
    file.clear();
    file.seekg(0);
    SceneReadResult read = ReadSceneText(file, [&](long points) {
      return (!progress || progress(points)) && (cancel == nullptr || !cancel->load());
    });
    if (!read.ok()) {
      read.error = read.line > 0 ? path + ":" + std::to_string(read.line) + ": " + read.error
                                 : path + ": " + read.error;
    }
    return read;
  }
  file.close();
  ConvertResult imported = ImportInChild(path, options, child, progress, cancel);
  if (!imported.ok()) return Failure(path, imported.error);
  SceneReadResult opened;
  opened.table = std::move(imported.table);
  return opened;
}

}  // namespace wireview
