#pragma once

#include <span>
#include <string_view>

namespace wireview {

// Writes "wireview: ", `pieces` in order, each as shown on a terminal
// (io/shown_text.hpp: a control character of a file name or a script line is
// shown as an escape, never obeyed), and a newline, to standard error.
void SayLine(std::span<const std::string_view> pieces);

// The program's one way of saying something on standard error: a line of
// its own, as SayLine writes it. A line of up to 4 KiB shown is written in one
// call, so that it never mixes with another writer's; pieces are taken by
// length, so that a piece may hold any byte, NUL included. Nothing is
// allocated and nothing but writev is called: it is safe anywhere, a
// fatal-message handler on the way out included. When standard error itself
// cannot be written there is nobody left to tell, so a failure is dropped.
template <typename... Pieces>
void Say(const Pieces&... pieces) {
  const std::string_view line[] = {std::string_view(pieces)...};
  SayLine(line);
}

}  // namespace wireview
