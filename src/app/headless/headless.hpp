#pragma once

#include <string>

namespace wireview {

struct HeadlessOptions {
  std::string script = "-";  // "-" is standard input
  std::string trace = "-";   // "-" is standard output
  std::string png;           // empty: no picture
  int width = 556;
  int height = 452;
  int threads = 1;  // the frame's threads; 1 is the sequential renderer
};

// Runs the viewer from a script, writing the trace (and the PNG). Returns the
// exit status: 0 after the last line, 2 at a bad script line, 1 when a file
// cannot be read or written. Messages go to standard error, one line each.
int RunHeadless(const HeadlessOptions& options);

}  // namespace wireview
