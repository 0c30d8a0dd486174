#pragma once

#include <exception>
#include <string_view>

#include "io/diagnostics.hpp"

namespace wireview {

// Runs one handler of a window event. Nothing may unwind through Qt's event
// loop: a run-time error that reaches the handler's top is reported on
// standard error as "wireview: EVENT: REASON", and the window goes on.
template <typename Handler>
void Guarded(std::string_view event, Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    Say(event, ": ", error.what());
  } catch (...) {
    Say(event, ": unknown error");
  }
}

}  // namespace wireview
