#pragma once

#include <cstddef>
#include <string>

namespace wireview {

// Reads lines from a file descriptor. Unlike an istream it tells a read error
// (a folder, a closed descriptor, a failing device) from the end of the input.
class LineReader {
 public:
  enum class Result { Line, End, Error };

  explicit LineReader(int fd) : fd_(fd) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, without its '\n', into `line` (a last line without a
  // newline counts too). End after the last line; Error with error() set when
  // the read fails. Needs memory for the line only, beyond a fixed buffer;
  // std::bad_alloc when even that is not there.
  Result Next(std::string& line);
  int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  char buffer_[1 << 16];
};

}  // namespace wireview
