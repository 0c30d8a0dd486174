#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "import/convert.hpp"

namespace wireview {

// What the import child may use. The defaults let a model of ten million
// triangles through (see the README for how they were measured).
struct ChildLimits {
  std::chrono::milliseconds wall{std::chrono::seconds(180)};  // enforced by the parent
  long cpu_seconds = 180;                                     // RLIMIT_CPU
  std::uint64_t address_space = std::uint64_t{24} << 30;      // RLIMIT_AS; 0 for none
};

// Whether the address-space limit can be applied in this build: a build with
// AddressSanitizer reserves terabytes of address space for its shadow memory
// and cannot start under any useful limit.
bool AddressSpaceLimitApplies();

struct ChildSettings {
  std::string program = "/proc/self/exe";  // the binary that has the child mode
  ChildLimits limits;
};

// Called with the points read so far.
using ImportProgress = std::function<void(long points)>;

// Imports `path` in a child process and reads the scene it writes with the
// native reader. A crash, a signal, a hang, an exceeded limit or malformed
// output of the child is a one-line error (without the file name), never a
// crash or a hang here. A stop request kills the child; the error is then
// "cancelled".
ConvertResult ImportInChild(const std::string& path, const ImportOptions& options,
                            const ChildSettings& settings = {}, const ImportProgress& progress = {},
                            std::stop_token cancel = {});

}  // namespace wireview
