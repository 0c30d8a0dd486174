// Every byte of every piece is written, in order, whatever the descriptor
// takes at a time; a failure is its errno value.
#include "io/write_all.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace wireview {
namespace {

// What a reader of a pipe gets while `pieces` are written into it.
std::string ThroughAPipe(const std::vector<std::string_view>& pieces, int& error) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  std::string received;
  std::thread reader([&] {
    char chunk[4096];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
      received.append(chunk, static_cast<std::size_t>(n));
  });
  error = WriteAll(fds[1], pieces);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  return received;
}

TEST(WriteAllTest, EveryPieceArrivesWholeAndInOrder) {
  const std::string big(3 << 20, 'b');  // many times what a pipe holds
  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) many.push_back(std::to_string(i) + ",");  // more than one call's batch
  struct Case {
    const char* what;
    std::vector<std::string_view> pieces;
  };
  std::vector<std::string_view> many_views(many.begin(), many.end());
  const Case cases[] = {
      {"nothing", {}},
      {"empty pieces", {"", "", ""}},
      {"one line", {"wireview: ", "a reason", "\n"}},
      {"bytes of any value", {std::string_view("nul\0byte", 8), "", "\xFF\n"}},
      {"more pieces than one call takes", many_views},
      {"more than the pipe holds", {"start ", big, " end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string expected;
    for (const std::string_view piece : c.pieces) expected += piece;
    int error = -1;
    const std::string received = ThroughAPipe(c.pieces, error);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(received == expected) << received.size() << " bytes of " << expected.size();
  }
}

TEST(WriteAllTest, AFailureIsItsErrnoValue) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(WriteAll(fds[1], "x"), EBADF);

  struct sigaction ignore = {};
  struct sigaction previous = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  EXPECT_EQ(WriteAll(fds[1], "nobody reads this"), EPIPE);
  ::close(fds[1]);
  ::sigaction(SIGPIPE, &previous, nullptr);
}

TEST(WriteAllTest, AWriteCutShortGoesOnWhereItStopped) {
  // Under a file size limit the kernel takes part of a write and fails the
  // next: what came before the limit is there, in order, and the failure is
  // reported.
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  struct sigaction ignore = {};
  struct sigaction previous = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit limit = old_limit;
  limit.rlim_cur = 5000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string first(3000, '1');
  const std::string second(3000, '2');
  const std::string_view pieces[] = {first, second};
  const int error = WriteAll(fileno(file), pieces);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_EQ(error, EFBIG);
  std::string written(6000, '\0');
  const ssize_t n = ::pread(fileno(file), written.data(), written.size(), 0);
  std::fclose(file);
  ASSERT_EQ(n, 5000);
  EXPECT_EQ(written.substr(0, 5000), first + std::string(2000, '2'));
}

}  // namespace
}  // namespace wireview
