// A diagnostic is one line on standard error: the program's name, the pieces
// as a terminal shows them, and a newline.
#include "io/diagnostics.hpp"

#include "io/shown_text.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

namespace wireview {
namespace {

// What `say` writes on standard error, which is a pipe meanwhile.
std::string StandardErrorOf(const std::function<void()>& say) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  // Keeps the real standard error under another number, so it can be put back over descriptor 2
  // afterwards.
  const int saved = ::dup(2);
  ::dup2(fds[1], 2);
  ::close(fds[1]);
  std::string received;
  // Drains the pipe while say() runs. With no reader, the case with a line of 1 << 20 bytes would
  // fill the pipe and block for good.
  std::thread reader([&] {
    char chunk[4096];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
      received.append(chunk, static_cast<std::size_t>(n));
  });
  say();
  ::dup2(saved, 2);
  ::close(saved);
  // Restoring descriptor 2 closed the last write end, so read returns 0 and the thread finishes.
  // Joining before that would hang, and received may be used only after the join.
  reader.join();
  ::close(fds[0]);
  return received;
}

TEST(DiagnosticsTest, OneLineOfThePiecesAsShown) {
  const std::string long_line(1 << 20, 'x');
  struct Case {
    const char* what;
    std::function<void()> say;
    std::string line;
  };
  const Case cases[] = {
      {"a text", [] { Say("no display could be opened"); }, "wireview: no display could be opened\n"},
      {"pieces of every kind",
       [] {
         const std::string file = "scan.ply";
         const std::string_view reason = "left out 2 points";
         Say(file, ": ", reason);
       },
       "wireview: scan.ply: left out 2 points\n"},
      {"bytes of any value", [] { Say("script line 2: unknown word: ", std::string_view("tick\0 1", 7)); },
       "wireview: script line 2: unknown word: tick\\x00 1\n"},
      {"a path that would clear the screen", [] { Say("x\x1b[2J\x1b]0;pwned\a.obj", ": not a model file"); },
       "wireview: x\\x1B[2J\\x1B]0;pwned\\x07.obj: not a model file\n"},
      {"nothing", [] { Say(""); }, "wireview: \n"},
      {"a line longer than a pipe holds", [&] { Say("script line 1: extra field: ", long_line); },
       "wireview: script line 1: extra field: " + long_line + "\n"},
      {"a long line of escapes", [] { Say(std::string(5000, '\n')); },
       [] {
         std::string line = "wireview: ";
         for (int i = 0; i < 5000; ++i) line += "\\x0A";
         return line + "\n";
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(StandardErrorOf(c.say) == c.line);
  }
}

// What a terminal or a title would obey is shown byte by byte as \xHH; every
// other character, and every byte of valid printable UTF-8, as it is.
TEST(ShownTextTest, ControlsAndBrokenBytesAsEscapes) {
  const struct {
    std::string_view text;
    std::string_view shown;
  } cases[] = {
      {"plain/path with spaces.obj", "plain/path with spaces.obj"},
      {"back\\slash and \"quotes\"", "back\\slash and \"quotes\""},
      {"tab\there\nnewline\rreturn", "tab\\x09here\\x0Anewline\\x0Dreturn"},
      {"del\x7f", "del\\x7F"},
      {"caf\xc3\xa9 \xc3\x97 \xe2\x82\xac \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xc3\x97 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"c1 \xc2\x85 and \xc2\x9b", "c1 \\xC2\\x85 and \\xC2\\x9B"},
      {"evil\xe2\x80\xaegpj.obj", "evil\\xE2\\x80\\xAEgpj.obj"},
      {"\xe2\x81\xa6isolate\xe2\x81\xa9 \xe2\x80\x8fmark \xd8\x9c",
       "\\xE2\\x81\\xA6isolate\\xE2\\x81\\xA9 \\xE2\\x80\\x8Fmark \\xD8\\x9C"},
      {"line\xe2\x80\xa8sep", "line\\xE2\\x80\\xA8sep"},
      {"zero width joiner \xe2\x80\x8d stays", "zero width joiner \xe2\x80\x8d stays"},
      {"stray \xff \x80 cut \xe2\x82", "stray \\xFF \\x80 cut \\xE2\\x82"},
      {"overlong \xc0\xaf surrogate \xed\xa0\x80", "overlong \\xC0\\xAF surrogate \\xED\\xA0\\x80"},
      {std::string_view("nul\0", 4), "nul\\x00"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(ShownText(c.text), c.shown);
  }
}

// The native writer's rule differs in one way: a label keeps its
// bidirectional controls as it was given, so they are printable there.
TEST(ShownTextTest, PrintableForTheNativeWriterKeepsLayoutControls) {
  EXPECT_EQ(PrintableUtf8("\xe2\x80\xae", 0), 3u);
  EXPECT_EQ(ShownUtf8("\xe2\x80\xae", 0), 0u);
  EXPECT_EQ(PrintableUtf8("\xc2\x85", 0), 0u);
  EXPECT_EQ(PrintableUtf8("\x1b", 0), 0u);
  EXPECT_EQ(PrintableUtf8("\xc3\xa9", 0), 2u);
}

}  // namespace
}  // namespace wireview
