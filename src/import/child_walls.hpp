#pragma once

#include <string>

namespace wireview {

// Raises the import child's walls before it opens the model at `model_path`,
// behind its own file system's folder rule (contained_io.hpp), which stays
// the first wall:
//   - Landlock (landlock_wall.hpp): reading only at or beneath the real path
//     of the model's folder, and the model file itself (the folder rule
//     admits it through a symlink that leads elsewhere); no writing
//     anywhere; no TCP.
//   - seccomp (seccomp_wall.hpp): no program run, no process or thread
//     made, no socket, no other process reached.
// A sanitizer build also reads /proc/self (its memory map, for the runtime's
// reports and its own bookkeeping), and its leak check stays off in the
// child (the parent's environment says so: its tracer is a process of its
// own that ptraces this one, which the walls refuse).
//
// A wall this system lacks is not an error: the import goes on behind the
// others. Returns "" when every wall is up, else one line that says which
// are not and why, for where diagnostics are asked for.
std::string RaiseChildWalls(const std::string& model_path);

}  // namespace wireview
