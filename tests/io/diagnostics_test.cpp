// A diagnostic is one line on standard error: the program's name, the pieces
// as they are, and a newline.
#include "io/diagnostics.hpp"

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

TEST(DiagnosticsTest, OneLineOfThePiecesAsTheyAre) {
  const std::string long_line(1 << 20, 'x');
  struct Case {
    const char* what;
    std::function<void()> say;
    std::string line;
  };
  // The NUL case gives its lengths outright, as a plain literal would end at the NUL: 10 for the
  // prefix, 29 of text, 7 for the piece and 1 newline make 47.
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
       std::string("wireview: script line 2: unknown word: tick\0 1\n", 47)},
      {"nothing", [] { Say(""); }, "wireview: \n"},
      {"a line longer than a pipe holds", [&] { Say("script line 1: extra field: ", long_line); },
       "wireview: script line 1: extra field: " + long_line + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(StandardErrorOf(c.say) == c.line);
  }
}

}  // namespace
}  // namespace wireview
