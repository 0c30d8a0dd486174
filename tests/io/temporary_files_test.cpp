// A signal that ends the program removes the temporary files of the outputs
// being written and ends it by that signal, and never splits the outputs
// published together; a signal the program does not own is left alone. And a name of standard output is
// standard output. Each case that takes a signal or moves standard output runs in a child process of its own.
#include "io/temporary_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include "support/scratch.hpp"

#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "io/output_file.hpp"

namespace wireview {
namespace {

namespace fs = std::filesystem;

using test_support::ReadFile;
using test_support::WriteFile;

class TemporaryFilesTest : public test_support::ScratchTest {
 protected:
  TemporaryFilesTest() : ScratchTest("wireview-temporaries-") {}

  static std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }

  // Runs `body` in a child process and returns its wait status. A child that
  // is still alive after a minute ends by SIGALRM, which no case expects.
  template <typename Body>
  static int InChild(Body&& body) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::alarm(60);
      ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return status;
  }
};

void DefaultAction(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

TEST_F(TemporaryFilesTest, ASignalRemovesTheTemporariesAndEndsTheProgramByIt) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    WriteFile(dir_ / "kept.txt", "precious");
    const int status = InChild([&] {
      DefaultAction(signal);  // whatever the test run was started with
      const SignalCleanup cleanup;
      OutputFile replacing;
      OutputFile fresh;
      OutputFile finished;
      if (replacing.Open((dir_ / "kept.txt").string()) != 0 || replacing.Write("half") != 0) return 2;
      if (fresh.Open((dir_ / "new.txt").string()) != 0 || fresh.Write("half") != 0) return 3;
      if (finished.Open((dir_ / "done.txt").string()) != 0 || finished.Write("whole") != 0) return 4;
      if (finished.Commit() != 0) return 5;
      if (Names(dir_).size() != 4) return 6;  // kept.txt, done.txt and two temporary files
      ::kill(::getpid(), signal);
      ::pause();  // the signal ends the program before this returns
      return 7;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"done.txt", "kept.txt"}));
    EXPECT_EQ(ReadFile(dir_ / "kept.txt"), "precious");
    EXPECT_EQ(ReadFile(dir_ / "done.txt"), "whole");
  }
}

TEST_F(TemporaryFilesTest, TheTableHoldsAFixedNumberAndGivesEachPlaceBack) {
  // Every temporary file being written has a place in the table the signal
  // handler reads; one more than it holds is refused rather than left
  // unknown, and a place comes back when its file is renamed or removed.
  std::vector<OutputFile> outputs(static_cast<std::size_t>(kMaxTemporaries));
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    ASSERT_EQ(outputs[i].Open((dir_ / ("out" + std::to_string(i))).string()), 0) << i;
  }
  OutputFile extra;
  EXPECT_EQ(extra.Open((dir_ / "extra").string()), EMFILE);
  EXPECT_EQ(outputs[0].Commit(), 0);
  EXPECT_EQ(extra.Open((dir_ / "extra").string()), 0);
  outputs[1].Discard();
  std::string name;
  const int fd = MakeTemporary((dir_ / ".direct.").string(), name);
  ASSERT_GE(fd, 0);
  ::close(fd);
  OutputFile refused;
  EXPECT_EQ(refused.Open((dir_ / "refused").string()), EMFILE);
  RemoveTemporary(name);
  EXPECT_EQ(refused.Open((dir_ / "refused").string()), 0);
  // A name longer than the table's place for one is refused as the system
  // would refuse it.
  EXPECT_EQ(MakeTemporary((dir_ / std::string(PATH_MAX, 'x')).string(), name), -ENAMETOOLONG);
}

TEST_F(TemporaryFilesTest, AForkedChildsSignalLeavesItsParentsTemporaries) {
  // A child forked while an output is being written (the import child, in
  // the moment before it starts its own program) inherits the handler; a
  // signal that ends it must not remove the files its parent is writing.
  const fs::path file = dir_ / "out.txt";
  const int status = InChild([&] {
    const SignalCleanup cleanup;
    OutputFile out;
    if (out.Open(file.string()) != 0 || out.Write("written") != 0) return 2;
    const pid_t child = ::fork();
    if (child == 0) {
      ::raise(SIGTERM);
      ::_exit(3);
    }
    int child_status = 0;
    if (child < 0 || ::waitpid(child, &child_status, 0) != child) return 4;
    if (!WIFSIGNALED(child_status) || WTERMSIG(child_status) != SIGTERM) return 5;
    return out.Commit() == 0 ? 0 : 6;
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the first check that failed";
  EXPECT_EQ(ReadFile(file), "written");
  EXPECT_EQ(Names(dir_), std::set<std::string>{"out.txt"});
}

TEST_F(TemporaryFilesTest, ASignalNeverSplitsOutputsPublishedTogether) {
  // Another thread sends SIGTERM while the outputs are published, at a
  // spread of moments: before, during and after the renames. The renaming
  // thread holds the signal off, so the other thread's handler takes it;
  // whenever it comes, the names are all new or all old, and nothing is left
  // beside them.
  constexpr int kOutputs = 12;
  int all_new = 0;
  for (long delay = 0; delay < 200; ++delay) {
    SCOPED_TRACE("after " + std::to_string(delay * 500) + " turns");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (int i = 0; i < kOutputs; ++i) WriteFile(dir_ / std::to_string(i), "old");
    const int status = InChild([&] {
      DefaultAction(SIGTERM);
      const SignalCleanup cleanup;
      std::vector<OutputFile> outputs(kOutputs);
      std::vector<OutputFile*> group;
      for (int i = 0; i < kOutputs; ++i) {
        OutputFile& out = outputs[static_cast<std::size_t>(i)];
        if (out.Open((dir_ / std::to_string(i)).string()) != 0 || out.Write("new") != 0 ||
            out.Finish() != 0) {
          return 2;
        }
        group.push_back(&out);
      }
      // The sender's moment moves from well before the renames to past them.
      std::atomic<bool> ready{false};
      std::thread sender([&] {
        ready.store(true);
        volatile long turns = 0;
        while (turns < delay * 500) turns = turns + 1;
        ::kill(::getpid(), SIGTERM);
        while (true) ::pause();
      });
      while (!ready.load()) {
      }
      volatile long turns = 0;
      while (turns < 30000) turns = turns + 1;
      if (PublishTogether(group) != 0) return 3;
      while (true) ::pause();  // the signal ends the program
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
        << (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status)) : "another signal");
    int new_ones = 0;
    for (int i = 0; i < kOutputs; ++i) {
      const std::string now = ReadFile(dir_ / std::to_string(i));
      EXPECT_TRUE(now == "new" || now == "old") << now;
      new_ones += now == "new" ? 1 : 0;
    }
    ASSERT_TRUE(new_ones == 0 || new_ones == kOutputs) << new_ones << " of " << kOutputs << " are new";
    EXPECT_EQ(Names(dir_).size(), static_cast<std::size_t>(kOutputs)) << "a temporary file is left";
    all_new += new_ones == kOutputs ? 1 : 0;
  }
  // The moments reach past the renames, and begin before them.
  EXPECT_GT(all_new, 0);
  EXPECT_LT(all_new, 200);
}

volatile sig_atomic_t handled = 0;
extern "C" void CountSignal(int) { handled = handled + 1; }

TEST_F(TemporaryFilesTest, ASignalTheProgramDoesNotOwnIsLeftAsItWas) {
  struct Case {
    const char* what;
    void (*disposition)(int);
    int handled;  // times the handler ran
  };
  const Case cases[] = {
      {"ignored at start (nohup)", SIG_IGN, 0},
      {"with a handler of its own", CountSignal, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir_ / "out.txt";
    fs::remove(file);
    const int status = InChild([&] {
      struct sigaction action {};
      action.sa_handler = c.disposition;
      sigemptyset(&action.sa_mask);
      ::sigaction(SIGHUP, &action, nullptr);
      {
        const SignalCleanup cleanup;
        OutputFile out;
        if (out.Open(file.string()) != 0 || out.Write("written") != 0) return 2;
        ::kill(::getpid(), SIGHUP);
        if (out.Commit() != 0) return 3;
      }
      // The mask is as it was before: SIGTERM is not held back.
      sigset_t mask;
      ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
      if (sigismember(&mask, SIGTERM) != 0) return 4;
      return handled == c.handled ? 0 : 5;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(file), "written");
    EXPECT_EQ(Names(dir_), std::set<std::string>{"out.txt"});
  }
}

TEST_F(TemporaryFilesTest, TheNamesOfStandardOutput) {
  WriteFile(dir_ / "file", "x");
  WriteFile(dir_ / "1", "a file named like the descriptor");
  fs::create_symlink("/dev/stdout", dir_ / "to-stdout");
  fs::create_symlink("to-stdout", dir_ / "to-to-stdout");
  fs::create_symlink("/dev/fd", dir_ / "fd");
  const std::pair<std::string, bool> cases[] = {
      {"/dev/stdout", true},
      {"/dev/fd/1", true},
      {"/proc/self/fd/1", true},
      {"/proc/thread-self/fd/1", true},
      {"/proc/" + std::to_string(::getpid()) + "/fd/1", true},
      {"/dev/fd/./1", true},
      {(dir_ / "to-stdout").string(), true},
      {(dir_ / "to-to-stdout").string(), true},
      {(dir_ / "fd" / "1").string(), true},
      {"/dev/stderr", false},
      {"/dev/fd/2", false},
      {"/dev/fd/10", false},
      {"/proc/1/fd/1", ::getpid() == 1},
      {"/dev/null", false},
      {(dir_ / "file").string(), false},
      {(dir_ / "1").string(), false},
      {(dir_ / "missing" / "1").string(), false},
      {"-", false},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(NamesStandardOutput(name), expected) << name;
}

TEST_F(TemporaryFilesTest, ANameOfStandardOutputIsWrittenThroughIt) {
  // Standard output appends to a file that holds a line already; written by
  // one of its names, the output goes after that line, and the file is
  // neither replaced nor given a temporary file beside it.
  const fs::path log = dir_ / "log.txt";
  WriteFile(log, "first\n");
  const int status = InChild([&] {
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) return 2;
    ::close(fd);
    if (CheckOutput("/dev/stdout") != 0) return 3;
    OutputFile out;
    if (out.Open("/dev/stdout") != 0 || out.kind() != OutputKind::Descriptor) return 4;
    if (out.Write("second\n") != 0 || out.Commit() != 0) return 5;
    if (WriteOutputFile("/dev/fd/1", "third\n") != 0) return 6;
    // Closed, or open for reading only, standard output cannot be written.
    const int reading = ::open("/dev/null", O_RDONLY);
    if (reading < 0 || ::dup2(reading, STDOUT_FILENO) < 0) return 7;
    if (CheckOutput("/dev/stdout") != EBADF || out.Open("/dev/stdout") != EBADF) return 8;
    ::close(STDOUT_FILENO);
    if (CheckOutput("/dev/stdout") != EBADF || out.Open("/proc/self/fd/1") != EBADF) return 9;
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the first check that failed";
  EXPECT_EQ(ReadFile(log), "first\nsecond\nthird\n");
  EXPECT_EQ(Names(dir_), std::set<std::string>{"log.txt"});
}

}  // namespace
}  // namespace wireview
