#pragma once

#include <cstdio>
#include <exception>
#include <string_view>

namespace wireview {

// Runs one handler of a window event. Nothing may unwind through Qt's event
// loop: a run-time error that reaches the handler's top is reported on
// standard error as "wireview: EVENT: REASON", and the window goes on.
template <typename Handler>
void Guarded(std::string_view event, Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "wireview: %.*s: %s\n", static_cast<int>(event.size()), event.data(), error.what());
  } catch (...) {
    std::fprintf(stderr, "wireview: %.*s: unknown error\n", static_cast<int>(event.size()), event.data());
  }
}

}  // namespace wireview
