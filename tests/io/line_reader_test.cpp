/*
 * Feeds LineReader from pipes and from string buffers, and compares the lines it gives, and the
 * result that ends them, with tables. The helpers call Next until it returns something other than
 * Line. For a pipe, a second thread writes while the test reads, then closes the write end, which
 * is what lets the reader come to End; the read end is closed only after the join. The last test
 * covers descriptors that cannot be read, where the errno is kept in error().
 */
#include "io/line_reader.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace wireview {
namespace {

// What a reader gives for each line, and the result that ends the reading.
struct Lines {
  std::vector<std::string> lines;
  LineReader::Result end = LineReader::Result::End;
  bool operator==(const Lines&) const = default;
};

Lines ReadUntilNoLine(LineReader& reader) {
  Lines read;
  std::string line;
  while ((read.end = reader.Next(line)) == LineReader::Result::Line) read.lines.push_back(line);
  return read;
}

// The lines read from `input`, fed through a pipe in pieces of `piece` bytes.
std::vector<std::string> ReadAll(const std::string& input, std::size_t piece) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  // Writes from its own thread because the 200000-byte line is more than a pipe holds by default:
  // a single thread would block in write before reaching the reader.
  std::thread writer([&] {
    for (std::size_t at = 0; at < input.size(); at += piece) {
      const std::size_t n = std::min(piece, input.size() - at);
      EXPECT_EQ(::write(fds[1], input.data() + at, n), static_cast<ssize_t>(n));
    }
    ::close(fds[1]);
  });
  LineReader reader(fds[0]);
  std::vector<std::string> lines;
  std::string line;
  while (reader.Next(line) == LineReader::Result::Line) lines.push_back(line);
  writer.join();
  ::close(fds[0]);
  return lines;
}

TEST(LineReaderTest, LinesAsTheyStand) {
  const std::string long_line(200000, 'x');
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"tick\ntick 2\n", {"tick", "tick 2"}},
      {"tick\nno newline", {"tick", "no newline"}},
      {"a\r\n\n\nb", {"a\r", "", "", "b"}},
      {std::string("nul\0byte\n", 9), {std::string("nul\0byte", 8)}},
      {"short\n" + long_line + "\nend\n", {"short", long_line, "end"}},
  };
  for (const Case& c : cases) {
    // Pieces of 1 byte split every line across reads, 7 puts the breaks at odd places, and 1 << 20
    // is longer than any input here, so each goes out in one write.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
      EXPECT_EQ(ReadAll(c.input, piece), c.lines) << c.input.substr(0, 20) << " in pieces of " << piece;
    }
  }
}

TEST(LineReaderTest, TheCapAndTheCarriageReturnAreTheRulesOwn) {
  using R = LineReader::Result;
  // The first field is the cap in bytes, the second whether one carriage return at the end of a
  // line is dropped.
  const LineRules scene{8, true};
  const LineRules capped{8, false};
  struct Case {
    const char* what;
    LineRules rules;
    std::string input;
    Lines read;
  };
  // The cap is applied before the carriage return is dropped: "12345678\r" is 9 bytes against a
  // cap of 8, so it is TooLong although 8 would remain. Only one return goes, so "b\r\r" gives
  // "b\r", and the unfinished last line "c\r" loses its own too.
  const Case cases[] = {
      {"a line at the cap", capped, "12345678\nnext\n", {{"12345678", "next"}, R::End}},
      {"a last line at the cap", capped, "12345678", {{"12345678"}, R::End}},
      {"a line beyond the cap", capped, "ok\n123456789\nnever read\n", {{"ok"}, R::TooLong}},
      {"a carriage return counts towards the cap", scene, "12345678\r\n", {{}, R::TooLong}},
      {"one carriage return is dropped", scene, "a\r\nb\r\r\n\r\nc\r", {{"a", "b\r", "", "c"}, R::End}},
      {"or kept", capped, "a\r\nb\r", {{"a\r", "b\r"}, R::End}},
      {"no cap", LineRules{}, std::string(100000, 'x') + "\n", {{std::string(100000, 'x')}, R::End}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::stringbuf from_memory(c.input);
    LineReader stream(&from_memory, c.rules);
    EXPECT_EQ(ReadUntilNoLine(stream), c.read);
    // A descriptor is read by the same rules.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::thread writer([&] {
      EXPECT_EQ(::write(fds[1], c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
      ::close(fds[1]);
    });
    LineReader descriptor(fds[0], c.rules);
    EXPECT_EQ(ReadUntilNoLine(descriptor), c.read);
    writer.join();
    ::close(fds[0]);
  }
  // A line too long ends the reading for good, and says why.
  std::stringbuf input("123456789\nshort\n");
  LineReader reader(&input, capped);
  std::string line;
  EXPECT_EQ(reader.Next(line), R::TooLong);
  // Asking again must not resume at "short", the line after the one refused.
  EXPECT_EQ(reader.Next(line), R::TooLong);
  EXPECT_EQ(reader.TooLongReason(), "line longer than 8 bytes");
  // No stream at all is the end.
  LineReader nothing(static_cast<std::streambuf*>(nullptr));
  EXPECT_EQ(nothing.Next(line), R::End);
}

TEST(LineReaderTest, AReadErrorIsNotTheEnd) {
  // A folder can be opened for reading, but read on it fails with EISDIR, which gives a real read
  // error without special set-up.
  const int folder = ::open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  std::string line;
  LineReader from_folder(folder);
  EXPECT_EQ(from_folder.Next(line), LineReader::Result::Error);
  EXPECT_EQ(from_folder.error(), EISDIR);
  ::close(folder);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  ::close(fds[1]);
  // The number now names no open descriptor. Opening anything between the close and this read
  // could reuse it, and EBADF would not come.
  LineReader closed(fds[0]);
  EXPECT_EQ(closed.Next(line), LineReader::Result::Error);
  EXPECT_EQ(closed.error(), EBADF);
}

}  // namespace
}  // namespace wireview
