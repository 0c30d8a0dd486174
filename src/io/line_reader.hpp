#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <streambuf>
#include <string>

#include "io/fd_stream.hpp"

namespace wireview {

// What a reader takes for a line. Every line reader of the program (the
// script's, the native scene file's, the look at a file's first line) reads
// by these rules, each with its own cap.
struct LineRules {
  // The most bytes a line may hold before its '\n', a '\r' there counted: a
  // longer line is TooLong as soon as its byte beyond the cap is read, so
  // that one endless line cannot take all memory. Without a cap a line costs
  // memory in proportion to its length only.
  std::size_t max_length = std::numeric_limits<std::size_t>::max();
  // Drop a '\r' before the '\n' (or before the end), as text written with
  // CRLF line ends has it; otherwise the line's reader sees it and decides.
  bool drop_carriage_return = false;
};

// Reads lines, each without its '\n' (a last line without one counts too),
// from a file descriptor or a stream buffer.
class LineReader {
 public:
  enum class Result { Line, End, TooLong, Error };

  // Reads the descriptor `fd`, which stays open and is read from where it is.
  // A failed read is Error, with error() set, and never taken for the end.
  explicit LineReader(int fd, LineRules rules = {});
  // Reads the stream buffer `in` (none: the end at once). A stream buffer
  // ends where its reads fail, and its owner knows why.
  explicit LineReader(std::streambuf* in, LineRules rules = {});
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line into `line`. End after the last line; TooLong, with
  // nothing more read now or later, at a line beyond the cap; Error when a
  // read fails. std::bad_alloc when there is no memory for the line.
  Result Next(std::string& line);

  // The errno value of the read that failed (Error).
  int error() const { return error_; }
  // Why a line was TooLong: "line longer than N bytes".
  std::string TooLongReason() const;

 private:
  std::unique_ptr<FdInputBuffer> file_;  // a descriptor's own buffer
  std::streambuf* in_;
  LineRules rules_;
  bool too_long_ = false;
  int error_ = 0;
};

}  // namespace wireview
