#pragma once

#include <string>

#include "import/child_protocol.hpp"
#include "scene/io/scene_read.hpp"

namespace wireview {

struct ChildLimits;

// Why the parent stopped reading the child before its answer ended.
enum class ChildStop {
  None,         // it did not: the answer ended, or the output did
  Deadline,     // the wall-clock limit came
  Cancelled,    // the user gave up on the load
  ReadError,    // its output could not be read
  MemoryLimit,  // its resident memory passed the cap (the builds that watch it)
};

// Everything known about how a child's import ended, once it is reaped.
struct ChildEnd {
  ChildStop stop = ChildStop::None;
  int read_error = 0;      // the errno value behind ReadError
  ChildMessages messages;  // what it said
  // Killed by the parent (a stop, or its answer complete) rather than ended
  // by itself: its wait status then tells nothing.
  bool killed = false;
  int status = 0;                // its wait status, when not killed
  long cpu_seconds_used = 0;     // its processor time, user and system
  bool resident_capped = false;  // its sanitizer's cap on resident memory stands in for RLIMIT_AS
  std::string errors;            // the start of its standard error
};

// The child's exit status when it could not become the import program (the
// shell's "command not found"); the import itself exits with 0 or 1.
inline constexpr int kCannotStartChild = 127;

// What a load that ended so makes of it: the scene, or a one-line error
// (without the file name), with the child's warnings and notes. A complete,
// checked scene is a success however the child ended afterwards: the parent
// kills it as soon as its answer is whole, and what it does after that (an
// exit status, a signal, a limit) can no longer change what it sent. Before
// an answer, a stop says why it was cut short, a signal or a limit says what
// ended the child, and its standard error is only ever looked at for the
// sanitizer's word that its memory cap ended it.
SceneReadResult ExplainChildEnd(ChildEnd end, const ChildLimits& limits);

}  // namespace wireview
