#pragma once

#include "math/error.hpp"

namespace wireview {

// The projection and the frame renderer go on after a failed statement: the
// statement is abandoned at the failing operation, its target keeps what it
// held, nothing is reported, and the next statement runs. Each such statement
// is written as RunStatement([&] { ... }).
template <typename Statement>
inline void RunStatement(Statement&& statement) {
  try {
    statement();
  } catch (const RuntimeError&) {
  }
}

}  // namespace wireview
