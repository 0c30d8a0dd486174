#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "import/child_protocol.hpp"
#include "import/import_options.hpp"
#include "scene/io/scene_read.hpp"

namespace wireview {

// What the import child may use. The defaults let a model of ten million
// triangles through (see the README for how they were measured).
struct ChildLimits {
  std::chrono::milliseconds wall{std::chrono::seconds(180)};  // enforced by the parent
  long cpu_seconds = 180;                                     // RLIMIT_CPU
  std::uint64_t address_space = std::uint64_t{24} << 30;      // RLIMIT_AS; 0 for none
};

// A file manager's preview waits on its thumbnailer, and several may run at
// once: its child gets 10 s of wall-clock and of processor time, and at
// most 1 GiB of memory or a quarter of this machine's, whichever is less.
ChildLimits ThumbnailLimits();

// Whether the address-space limit can be applied in this build: a build with
// AddressSanitizer or ThreadSanitizer reserves terabytes of address space for
// its shadow memory and cannot start under any useful limit. Such a build
// caps the child's resident memory instead, with the sanitizer's own limit.
bool AddressSpaceLimitApplies();

struct ChildSettings {
  std::string program = "/proc/self/exe";  // the binary that has the child mode
  ChildLimits limits;
  // Added to the child's environment ("NAME=value"), which is otherwise only
  // the sanitizer runtimes' settings (ChildEnvironment in child_process.cpp).
  std::vector<std::string> environment;
};

// Imports `path` in a child process and reads the scene it sends with a
// checked reader. A crash, a signal, a hang, an exceeded limit or malformed
// output of the child is a one-line error (without the file name), never a
// crash or a hang here; so is the child's own reason. The parent stops as
// soon as the answer is whole (child_end.hpp): whatever the child does
// after it is killed with its process group. `progress` hears how
// far the import has got; when it returns false, or `cancel` becomes true,
// the child is killed and the error is "cancelled". The result carries the
// child's warnings (what it left out of the model) and its notes (the walls
// it could not raise, child_walls.hpp).
SceneReadResult ImportInChild(const std::string& path, const ImportOptions& options,
                              const ChildSettings& settings = {}, const ChildProgress& progress = {},
                              const std::atomic<bool>* cancel = nullptr);

}  // namespace wireview
