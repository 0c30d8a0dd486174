#include "import/child_walls.hpp"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "import/landlock_wall.hpp"
#include "import/seccomp_wall.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WIREVIEW_SANITIZER_RUNTIME 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define WIREVIEW_SANITIZER_RUNTIME 1
#endif
#endif

namespace wireview {
namespace {

// The real path of `path`, or `path` itself when it cannot be resolved (the
// rule for it then fails and says so).
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

}  // namespace

std::string RaiseChildWalls(const std::string& model_path) {
  // The folder the path names, as the folder rule takes it: a symlinked
  // model does not move it.
  const std::filesystem::path parent = std::filesystem::path(model_path).parent_path();
  std::vector<std::string> read_beneath = {RealPath(parent.empty() ? std::string(".") : parent.string())};
#ifdef WIREVIEW_SANITIZER_RUNTIME
  read_beneath.push_back("/proc/self");
#endif
  std::vector<std::string> missing;
  if (std::string lacking = RaiseLandlockWall(read_beneath, {RealPath(model_path)}); !lacking.empty()) {
    missing.push_back(std::move(lacking));
  }
  // Each wall stands on its own: one this system lacks leaves the other up.
  if (std::string lacking = RaiseSeccompWall(); !lacking.empty()) missing.push_back(std::move(lacking));
  if (missing.empty()) return {};
  std::string note = "the import ran without some of its protections (";
  for (std::size_t i = 0; i < missing.size(); ++i) {
    if (i > 0) note.append("; ");
    note.append(missing[i]);
  }
  note.append(")");
  return note;
}

}  // namespace wireview
