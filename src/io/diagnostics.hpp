#pragma once

#include <string_view>

#include "io/write_all.hpp"

namespace wireview {

// The program's one way of saying something on standard error: "wireview: ",
// the pieces of the line in order, and a newline. The line is written in one
// call, so that it never mixes with another writer's, and by length, so that
// a piece may hold any byte, NUL included. Nothing is allocated and nothing
// but writev is called: it is safe anywhere, a fatal-message handler on the
// way out included. When standard error itself cannot be written there is
// nobody left to tell, so a failure is dropped.
template <typename... Pieces>
void Say(const Pieces&... pieces) {
  constexpr int kStandardError = 2;
  const std::string_view line[] = {"wireview: ", std::string_view(pieces)..., "\n"};
  static_cast<void>(WriteAll(kStandardError, line));
}

}  // namespace wireview
