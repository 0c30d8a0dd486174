#include "io/write_all.hpp"

#include <sys/uio.h>

#include <cerrno>

namespace wireview {

int WriteAll(int fd, std::span<const std::string_view> pieces) {
  // As many pieces as one call hands over; more are written in turn.
  constexpr std::size_t kBatch = 16;
  std::size_t piece = 0;
  std::size_t done = 0;  // of pieces[piece]
  while (true) {
    while (piece < pieces.size() && done == pieces[piece].size()) {
      ++piece;
      done = 0;
    }
    if (piece == pieces.size()) return 0;
    iovec batch[kBatch];
    int count = 0;
    for (std::size_t i = piece; i < pieces.size() && count < static_cast<int>(kBatch); ++i) {
      const std::string_view rest = pieces[i].substr(i == piece ? done : 0);
      if (rest.empty()) continue;
      // writev never writes through the pointer; the cast only fits its type.
      batch[count++] = iovec{const_cast<char*>(rest.data()), rest.size()};
    }
    const ssize_t written = ::writev(fd, batch, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    auto left = static_cast<std::size_t>(written);
    while (left > 0) {
      const std::size_t rest = pieces[piece].size() - done;
      if (left < rest) {
        done += left;
        break;
      }
      left -= rest;
      ++piece;
      done = 0;
    }
  }
}

}  // namespace wireview
