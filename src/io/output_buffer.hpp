#pragma once

#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <string_view>

namespace wireview {

class OutputFile;

// The buffer in front of an output, for every writer that writes in small
// pieces: the trace, the scene files, the import child's messages. What is
// put is gathered and handed on a buffer at a time; a piece that does not fit
// in what is left drains the buffer first, so that every hand-over ends at a
// whole piece, and a piece larger than the buffer goes on by itself.
//
// The first hand-over that fails stops the output: its errno value is kept
// (error()), Failed hears it, once, and nothing more is written, however
// much more is put. Nothing is written unasked: Flush hands on the rest, and
// a buffer dropped without it drops what it holds (a run that failed writes
// no more).
class OutputBuffer {
 public:
  static constexpr std::size_t kSize = std::size_t{1} << 16;

  // Writes to `file`, which must stay open while the buffer is used.
  explicit OutputBuffer(OutputFile& file) : file_(&file) {}
  // Writes to `stream` (a text built in memory); a failed write of it counts
  // as EIO.
  explicit OutputBuffer(std::ostream& stream) : stream_(&stream) {}
  virtual ~OutputBuffer() = default;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  void Put(std::string_view bytes) {
    if (bytes.empty()) return;  // an empty view may have no data at all
    if (bytes.size() > kSize || used_ + bytes.size() > kSize) {
      PutLong(bytes);
      return;
    }
    std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  void Put(char byte) {
    *Room(1) = byte;
    Advance(1);
  }
  // At least `size` (at most kSize) free bytes at the end of the buffer,
  // draining it first if needed: the caller writes there, then says how
  // many bytes it wrote with Advance.
  char* Room(std::size_t size) {
    if (size > kSize - used_) Drain();
    return buffer_ + used_;
  }
  void Advance(std::size_t written) { used_ += written; }

  // Hands on what is buffered.
  void Flush() { Drain(); }
  // The errno value of the failure that stopped the output; 0 while all
  // went well.
  int error() const { return error_; }

 protected:
  // Hears the failure that stopped the output, once, as it happens: a
  // writer that must not go on after it throws from here.
  virtual void Failed(int /*error*/) {}

 private:
  void PutLong(std::string_view bytes);
  void Drain();
  void Send(std::string_view bytes);

  OutputFile* file_ = nullptr;
  std::ostream* stream_ = nullptr;
  int error_ = 0;
  std::size_t used_ = 0;
  char buffer_[kSize];
};

}  // namespace wireview
