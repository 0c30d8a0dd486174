#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <streambuf>

namespace wireview {

// An input buffer over a file descriptor that it does not own. Unlike a
// file stream it keeps why a read failed (a folder, a closed descriptor, a
// failing device): the end of the input and a read error look alike to a
// reader of the stream, and its owner tells them apart by error().
class FdInputBuffer : public std::streambuf {
 public:
  explicit FdInputBuffer(int fd) : fd_(fd) {}
  FdInputBuffer(const FdInputBuffer&) = delete;
  FdInputBuffer& operator=(const FdInputBuffer&) = delete;

  // The errno value of the last failed read; 0 while none has failed.
  int error() const { return error_; }
  // The bytes handed to the reader so far.
  std::uint64_t consumed() const { return read_ - static_cast<std::uint64_t>(egptr() - gptr()); }

 protected:
  int_type underflow() override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n < 0) error_ = errno;
        return traits_type::eof();
      }
      read_ += static_cast<std::uint64_t>(n);
      setg(buffer_, buffer_, buffer_ + n);
      return traits_type::to_int_type(buffer_[0]);
    }
  }

 private:
  int fd_;
  int error_ = 0;
  std::uint64_t read_ = 0;
  char buffer_[1 << 16];
};

}  // namespace wireview
