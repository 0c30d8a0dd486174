#pragma once

namespace wireview {

// How the program ends, in every mode: the statuses a shell sees. A signal
// that ends it is seen as 128 + its number, as always.
enum class ExitStatus : int {
  Success = 0,
  Failure = 1,  // a file that cannot be read or written, a model that cannot be opened, no memory
  Usage = 2,    // a command line, a script line or an output name that cannot be taken
};

constexpr int ExitCode(ExitStatus status) { return static_cast<int>(status); }

}  // namespace wireview
