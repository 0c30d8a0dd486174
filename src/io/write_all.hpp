#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace wireview {

// Writes every byte of `pieces`, in order, to the descriptor `fd`: in one
// write call when the descriptor takes it all at once (a line on a terminal
// or a pipe then never mixes with another writer's), again after a short
// write or an interruption by a signal. Allocates nothing and calls nothing
// but writev, so that it is safe anywhere, a fatal-message handler included.
// Returns 0, or the errno value of the failure (EIO when the descriptor takes
// nothing).
int WriteAll(int fd, std::span<const std::string_view> pieces);

inline int WriteAll(int fd, std::string_view bytes) { return WriteAll(fd, std::span(&bytes, 1)); }

}  // namespace wireview
