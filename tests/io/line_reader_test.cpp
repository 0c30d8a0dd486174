#include "io/line_reader.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace wireview {
namespace {

// The lines read from `input`, fed through a pipe in pieces of `piece` bytes.
std::vector<std::string> ReadAll(const std::string& input, std::size_t piece) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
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
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
      EXPECT_EQ(ReadAll(c.input, piece), c.lines) << c.input.substr(0, 20) << " in pieces of " << piece;
    }
  }
}

TEST(LineReaderTest, AReadErrorIsNotTheEnd) {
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
  LineReader closed(fds[0]);
  EXPECT_EQ(closed.Next(line), LineReader::Result::Error);
  EXPECT_EQ(closed.error(), EBADF);
}

}  // namespace
}  // namespace wireview
