/*
 * Moves buffered bytes on to the file or stream until a first failure stops it.
 */
#include "io/output_buffer.hpp"

#include <cerrno>
#include <ostream>
#include <utility>

#include "io/output_file.hpp"

namespace wireview {

void OutputBuffer::PutLong(std::string_view bytes) {
  Drain();
  if (bytes.size() > kSize) {
    Send(bytes);
    return;
  }
  std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void OutputBuffer::Drain() {
  // Emptied before sending, since Failed may throw out of Send.
  const std::size_t used = std::exchange(used_, 0);
  if (used != 0) Send(std::string_view(buffer_, used));
}

void OutputBuffer::Send(std::string_view bytes) {
  if (error_ != 0) return;
  int error = 0;
  if (file_ != nullptr) {
    error = file_->Write(bytes);
  } else if (!stream_->write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    error = EIO;
  }
  if (error == 0) return;
  // Kept before Failed runs, so that a throw from there still leaves the output stopped.
  error_ = error;
  Failed(error);
}

}  // namespace wireview
