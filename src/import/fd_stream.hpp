/*
 * Feeds a standard input stream from a POSIX descriptor, one read of up to 64 KiB per refill; a
 * failed read also ends the input, so callers check error() afterwards.
 */
#pragma once

#include <unistd.h>

#include <cerrno>
#include <streambuf>

namespace wireview {

// An input buffer over a file descriptor that it does not own.
class FdInputBuffer : public std::streambuf {
 public:
  explicit FdInputBuffer(int fd) : fd_(fd) {}
  FdInputBuffer(const FdInputBuffer&) = delete;
  FdInputBuffer& operator=(const FdInputBuffer&) = delete;

  int error() const { return error_; }

 protected:
  int_type underflow() override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n < 0) error_ = errno;
        return traits_type::eof();
      }
      setg(buffer_, buffer_, buffer_ + n);
      // to_int_type keeps a 0xFF byte from being mistaken for eof().
      return traits_type::to_int_type(buffer_[0]);
    }
  }

 private:
  int fd_;
  int error_ = 0;
  char buffer_[1 << 16];
};

}  // namespace wireview
