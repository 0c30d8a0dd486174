/*
 * Writes a scene as text to a named file or, for "-", to standard output. WriteSceneText prints
 * into a stream whose buffer passes the bytes to an OutputFile a block at a time. The first write
 * error is kept until printing is over, and then decides between Commit and Discard.
 */
#include "import/scene_output.hpp"

#include <ostream>
#include <streambuf>

#include "io/output_file.hpp"
#include "scene/io/scene_text.hpp"

namespace wireview {
namespace {

// A stream into an OutputFile; the first failed write is kept.
class OutputFileBuffer : public std::streambuf {
 public:
  explicit OutputFileBuffer(OutputFile& file) : file_(file) { setp(buffer_, buffer_ + sizeof buffer_); }
  int error() const { return error_; }

 protected:
  // Draining empties the full buffer, so there is room for `c` afterwards.
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    if (error_ == 0 && pptr() != pbase())
      error_ = file_.Write(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    // Reset even after a failure: the buffered bytes are dropped, and later drains write nothing.
    setp(buffer_, buffer_ + sizeof buffer_);
    return error_ == 0;
  }

  OutputFile& file_;
  int error_ = 0;
  char buffer_[1 << 16];
};

}  // namespace

bool WriteSceneFile(const SceneTable& objects, const std::string& path, std::string& error) {
  const std::string where = path == "-" ? "the scene to standard output" : path;
  OutputFile file;
  if (path == "-") {
    file.OpenStandardOutput();
  } else if (const int failed = file.Open(path); failed != 0) {
    error = "cannot write " + where + ": " + ErrorText(failed);
    return false;
  }
  OutputFileBuffer buffer(file);
  {
    std::ostream out(&buffer);
    WriteSceneText(objects, out);
    // The buffer's destructor writes nothing, so the rest must be flushed before error() is read.
    out.flush();
  }
  int failed = buffer.error();
  if (failed == 0) {
    failed = file.Commit();
  } else {
    file.Discard();
  }
  if (failed != 0) {
    error = "cannot write " + where + ": " + ErrorText(failed);
    return false;
  }
  return true;
}

}  // namespace wireview
