// The one buffer in front of every writer: what it hands on, when, and what
// a failed hand-over does.
#include "io/output_buffer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "io/output_file.hpp"

namespace wireview {
namespace {

// A stream that keeps each write it is handed, as it was handed.
class Handovers : public std::streambuf {
 public:
  std::vector<std::string> writes;
  bool fail = false;

 protected:
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    if (fail) return 0;
    writes.emplace_back(data, static_cast<std::size_t>(size));
    return size;
  }
  int_type overflow(int_type c) override { return fail ? traits_type::eof() : c; }
};

TEST(OutputBufferTest, PiecesAreHandedOnWholeABufferAtATime) {
  constexpr std::size_t kSize = OutputBuffer::kSize;
  const std::string almost(kSize - 6, 'a');
  const std::string huge(kSize + 1, 'h');
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::vector<std::string> writes;  // what reaches the stream, after a flush
  };
  const Case cases[] = {
      {"small pieces", {"label ", "LabelX", " 0", "\n"}, {"label LabelX 0\n"}},
      {"a piece that fills the buffer exactly", {almost, "123456"}, {almost + "123456"}},
      {"a piece that does not fit drains the buffer first", {almost, "1234567"}, {almost, "1234567"}},
      {"a piece larger than the buffer goes by itself", {"x", huge, "y"}, {"x", huge, "y"}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Handovers stream_buffer;
    std::ostream stream(&stream_buffer);
    OutputBuffer out(stream);
    for (const std::string& piece : c.pieces) out.Put(piece);
    out.Flush();
    EXPECT_EQ(stream_buffer.writes, c.writes);
    EXPECT_EQ(out.error(), 0);
  }
}

TEST(OutputBufferTest, RoomIsAtTheEndOfWhatIsBuffered) {
  Handovers stream_buffer;
  std::ostream stream(&stream_buffer);
  OutputBuffer out(stream);
  out.Put(std::string(OutputBuffer::kSize - 3, 'a'));
  char* room = out.Room(3);  // fits: nothing handed on yet
  room[0] = '1';
  out.Advance(1);
  EXPECT_TRUE(stream_buffer.writes.empty());
  room = out.Room(4);  // does not: the buffer is handed on first
  ASSERT_EQ(stream_buffer.writes.size(), 1U);
  EXPECT_EQ(stream_buffer.writes[0], std::string(OutputBuffer::kSize - 3, 'a') + "1");
  room[0] = '2';
  room[1] = '3';
  out.Advance(2);
  out.Put('4');
  out.Flush();
  EXPECT_EQ(stream_buffer.writes.back(), "234");
  // Nothing is handed on unasked: a buffer dropped keeps what it held.
  {
    OutputBuffer dropped(stream);
    dropped.Put("never written");
  }
  EXPECT_EQ(stream_buffer.writes.back(), "234");
}

// An output buffer that counts the failures it hears.
class Counting : public OutputBuffer {
 public:
  using OutputBuffer::OutputBuffer;
  std::vector<int> heard;

 protected:
  void Failed(int error) override { heard.push_back(error); }
};

TEST(OutputBufferTest, TheFirstFailedWriteStopsTheOutput) {
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  OutputFile file;
  file.OpenDescriptor(fds[1]);
  Counting out(file);
  out.Put("a line nobody reads\n");
  EXPECT_EQ(out.error(), 0);  // still buffered
  out.Flush();
  EXPECT_EQ(out.error(), EPIPE);
  out.Put(std::string(3 * OutputBuffer::kSize, 'x'));
  out.Flush();
  EXPECT_EQ(out.error(), EPIPE);
  EXPECT_EQ(out.heard, std::vector<int>{EPIPE});
  ::close(fds[1]);

  // A stream that fails: the same, as EIO, and nothing more reaches it.
  Handovers stream_buffer;
  std::ostream stream(&stream_buffer);
  Counting to_stream(stream);
  to_stream.Put("first");
  to_stream.Flush();
  stream_buffer.fail = true;
  to_stream.Put("second");
  to_stream.Flush();
  stream_buffer.fail = false;
  stream.clear();
  to_stream.Put("third");
  to_stream.Flush();
  EXPECT_EQ(stream_buffer.writes, std::vector<std::string>{"first"});
  EXPECT_EQ(to_stream.error(), EIO);
  EXPECT_EQ(to_stream.heard, std::vector<int>{EIO});
}

}  // namespace
}  // namespace wireview
