#include "io/line_reader.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wireview {

LineReader::Result LineReader::Next(std::string& line) {
  line.clear();
  bool any = false;
  while (true) {
    if (start_ < end_) {
      any = true;
      const char* begin = buffer_ + start_;
      const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', end_ - start_));
      if (newline != nullptr) {
        line.append(begin, static_cast<std::size_t>(newline - begin));
        start_ += static_cast<std::size_t>(newline - begin) + 1;
        return Result::Line;
      }
      line.append(begin, end_ - start_);
    }
    start_ = end_ = 0;
    const ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
    if (got < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return Result::Error;
    }
    if (got == 0) return any ? Result::Line : Result::End;
    end_ = static_cast<std::size_t>(got);
  }
}

}  // namespace wireview
