// The edges of a run of the binary: a signal in the middle of writing, a
// standard output whose reader has gone, standard output by another name, a
// frames folder that is a dangling symlink, a file size limit, a thumbnail
// onto a FIFO or a device, the import child's signals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/scratch.hpp"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

using test_support::ReadFile;
using test_support::Result;
using test_support::WriteFile;

class ProcessEdgesTest : public test_support::ScratchTest {
 protected:
  ProcessEdgesTest() : ScratchTest("wireview-edges-") {}

  Result Shell(const std::string& line) { return test_support::Shell(dir_, WIREVIEW_BINARY, line); }

  // Starts the binary with `args`: standard input from /dev/null, standard
  // output to `out`, standard error to dir/stderr; SIGTERM, SIGINT, SIGHUP
  // and SIGPIPE at their default actions and no signal blocked, whatever this
  // test was started with (a background job ignores SIGINT). Returns its
  // process id, or -1.
  pid_t Start(const std::vector<std::string>& args, int out) const {
    std::vector<std::string> words = {WIREVIEW_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string err = (dir_ / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    if (posix_spawn(&pid, WIREVIEW_BINARY, &actions, &attributes, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
  }

  static int Wait(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid ? status : -1;
  }
};

bool HasNameStartingWith(const fs::path& folder, const std::string& start) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(start, 0) == 0) return true;
  }
  return false;
}

// Whether `ready` comes true within a minute, looked at every 10 ms: a
// deadline that only keeps a broken run from hanging the test, never a
// measure of speed.
template <typename Ready>
bool Eventually(Ready&& ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST_F(ProcessEdgesTest, ASignalEndsTheRunByItselfAndLeavesEveryOutputAsItWas) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "frames");
    WriteFile(dir_ / "trace.txt", "old trace\n");
    WriteFile(dir_ / "picture.png", "old picture");
    WriteFile(dir_ / "picture.svg", "old svg");
    WriteFile(dir_ / "script.txt", "keydown 87\ntick 1000000\n");
    const int out = ::open((dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(out, 0);
    // Many threads draw each frame: the signal must be taken whichever of
    // them it reaches.
    const pid_t pid = Start(
        {"--headless", "--script", (dir_ / "script.txt").string(), "--trace", (dir_ / "trace.txt").string(),
         "--png", (dir_ / "picture.png").string(), "--svg", (dir_ / "picture.svg").string(), "--frames",
         (dir_ / "frames").string(), "--size", "64x48", "--threads", "4"},
        out);
    ::close(out);
    ASSERT_GT(pid, 0);
    // The run is writing: the trace's temporary file is there, and frames
    // are being written one after another.
    const bool writing = Eventually([&] {
      return HasNameStartingWith(dir_, ".trace.txt.") && fs::exists(dir_ / "frames" / "frame-000002.png");
    });
    if (!writing) ::kill(pid, SIGKILL);
    ::kill(pid, signal);
    const int status = Wait(pid);
    ASSERT_TRUE(writing) << "the run did not start writing";
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(ReadFile(dir_ / "stderr"), "");
    EXPECT_EQ(test_support::NamesBesideTheRun(dir_),
              (std::set<std::string>{"frames", "picture.png", "picture.svg", "script.txt", "trace.txt"}));
    EXPECT_EQ(ReadFile(dir_ / "trace.txt"), "old trace\n");
    EXPECT_EQ(ReadFile(dir_ / "picture.png"), "old picture");
    EXPECT_EQ(ReadFile(dir_ / "picture.svg"), "old svg");
    EXPECT_FALSE(HasNameStartingWith(dir_ / "frames", ".")) << "a frame's temporary file is left";
  }
}

TEST_F(ProcessEdgesTest, StandardOutputWithoutAReaderEndsTheWritingQuietly) {
  WriteFile(dir_ / "script.txt", "keydown 87\ntick 50\n");
  const std::string bunny = BUNNY_WVS;
  const std::string script = (dir_ / "script.txt").string();
  // The built-in scene is small, the bunny larger than a pipe holds.
  const std::vector<std::string> cases[] = {
      {"--write-scene", "-"},
      {"--write-scene", "/dev/stdout"},
      {"--scene", bunny, "--write-scene", "-"},
      {"--scene", bunny, "--write-scene", "/dev/fd/1"},
      {"--headless", "--script", script},
      {"--headless", "--script", script, "--trace", "/dev/stdout"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);  // the reader has gone before the first byte
    const pid_t pid = Start(args, ends[1]);
    ::close(ends[1]);
    ASSERT_GT(pid, 0);
    const int status = Wait(pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by "
                                   << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "?");
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(dir_ / "stderr"), "");
  }
  EXPECT_EQ(test_support::NamesBesideTheRun(dir_), std::set<std::string>{"script.txt"});
}

TEST_F(ProcessEdgesTest, AScenesOtherOutputsThatFailSayWhyInOneLine) {
  // A named FIFO whose reader goes away after a byte is an output that
  // failed, unlike standard output; a file size limit is a write error like
  // a full disk. Either way what the name held stays.
  const Result fifo = Shell(
      "cd \"$D\" && mkfifo f || exit 99\n"
      "head -c 1 f > /dev/null & \"$W\" --scene '" BUNNY_WVS "' --write-scene f; s=$?; wait; exit $s");
  EXPECT_EQ(fifo.status, 1);
  EXPECT_EQ(fifo.err, "wireview: cannot write f: Broken pipe\n");
  EXPECT_TRUE(fs::is_fifo(dir_ / "f"));

  WriteFile(dir_ / "old.wvs", "precious\n");
  const Result limited =
      Shell("cd \"$D\" && ulimit -f 64 && \"$W\" --scene '" BUNNY_WVS "' --write-scene old.wvs");
  EXPECT_EQ(limited.status, 1);
  EXPECT_EQ(limited.err, "wireview: cannot write old.wvs: File too large\n");
  EXPECT_EQ(ReadFile(dir_ / "old.wvs"), "precious\n");
  EXPECT_EQ(test_support::NamesBesideTheRun(dir_), (std::set<std::string>{"f", "old.wvs"}));
}

TEST_F(ProcessEdgesTest, ANameOfStandardOutputAppendsAsTheDashDoes) {
  WriteFile(dir_ / "script.txt", "click LabelFOV 30\ntick\n");
  const Result trace = Shell("\"$W\" --headless --script \"$D/script.txt\"");
  const Result scene = Shell("\"$W\" --write-scene -");
  ASSERT_EQ(trace.status, 0);
  ASSERT_EQ(scene.status, 0);
  const std::pair<const char*, std::string> writers[] = {
      {"--headless --script \"$D/script.txt\" --trace ", trace.out},
      {"--write-scene ", scene.out},
  };
  for (const auto& [options, written] : writers) {
    for (const char* name : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
      SCOPED_TRACE(std::string(options) + name);
      // Standard output appends to a file that holds a line, after a line of
      // the shell's own: the output goes after both, and the file is neither
      // replaced nor given a temporary file beside it.
      WriteFile(dir_ / "log.txt", "first\n");
      const Result run =
          Shell("{ echo second; \"$W\" " + std::string(options) + name + "; } >> \"$D/log.txt\"");
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(ReadFile(dir_ / "log.txt") == "first\nsecond\n" + written);
      EXPECT_EQ(test_support::NamesBesideTheRun(dir_), (std::set<std::string>{"log.txt", "script.txt"}));
    }
  }

  // A standard output closed at start cannot be written by any of its names.
  const std::pair<const char*, const char*> closed[] = {
      {"--headless --trace - < /dev/null", "cannot write the trace to standard output: Bad file descriptor"},
      {"--headless --trace /dev/stdout < /dev/null", "cannot write trace /dev/stdout: Bad file descriptor"},
      {"--write-scene -", "cannot write the scene to standard output: Bad file descriptor"},
      {"--write-scene /dev/stdout", "cannot write /dev/stdout: Bad file descriptor"},
  };
  for (const auto& [options, message] : closed) {
    const Result run = Shell("\"$W\" " + std::string(options) + " >&-");
    EXPECT_EQ(run.status, 1) << options;
    EXPECT_EQ(run.err, std::string("wireview: ") + message + "\n") << options;
  }
}

TEST_F(ProcessEdgesTest, FramesOntoADanglingSymlinkSayWhatItIs) {
  fs::create_symlink("missing/frames", dir_ / "flight");
  for (const char* name : {"flight", "flight/"}) {
    const Result run = Shell(
        std::string("cd \"$D\" && printf 'tick\\n' | \"$W\" --headless --trace /dev/null --frames ") + name);
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.err, std::string("wireview: cannot write frames to ") + name +
                           ": it is a symlink to missing/frames, which does not exist\n");
    EXPECT_EQ(run.out, "") << name;
  }
  EXPECT_EQ(fs::read_symlink(dir_ / "flight"), "missing/frames");
  EXPECT_EQ(test_support::NamesBesideTheRun(dir_), std::set<std::string>{"flight"});
}

// A SIGTERM at any moment of a run that writes a trace, a PNG and an SVG
// leaves the three names all new or all as they were, never a mix (the new
// picture beside the old SVG), and no temporary file. The moments are spread
// over the length of a whole run, from a seeded generator, so that some land
// while the run draws, some while the outputs are written one after another
// and some after the end. The frame's threads are there to take a signal
// that the thread renaming the outputs holds off.
TEST_F(ProcessEdgesTest, ASignalAtAnyMomentLeavesTheOutputsAllNewOrAllOld) {
  WriteFile(dir_ / "script.txt", "tick 2\n");
  const std::vector<std::string> names = {"trace.txt", "picture.png", "picture.svg"};
  const std::vector<std::string> args = {"--headless",
                                         "--scene",
                                         BUNNY_WVS,
                                         "--size",
                                         "1600x1200",
                                         "--threads",
                                         "4",
                                         "--script",
                                         (dir_ / "script.txt").string(),
                                         "--trace",
                                         (dir_ / "trace.txt").string(),
                                         "--png",
                                         (dir_ / "picture.png").string(),
                                         "--svg",
                                         (dir_ / "picture.svg").string()};
  const auto run_to = [&]() {
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = Start(args, out);
    ::close(out);
    return pid;
  };

  // A whole run: the new contents, and how long a run takes, which only
  // sets the spread of the moments below.
  const auto started = std::chrono::steady_clock::now();
  const pid_t whole = run_to();
  ASSERT_GT(whole, 0);
  const int whole_status = Wait(whole);
  const auto length = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(WIFEXITED(whole_status) && WEXITSTATUS(whole_status) == 0) << ReadFile(dir_ / "stderr");
  std::vector<std::string> fresh;
  for (const std::string& name : names) fresh.push_back(ReadFile(dir_ / name));
  for (const std::string& bytes : fresh) ASSERT_GT(bytes.size(), 1000U);

  std::mt19937 generator(20261231);
  const long spread_us = std::chrono::duration_cast<std::chrono::microseconds>(length).count() * 11 / 10;
  std::uniform_int_distribution<long> moment(0, spread_us);
  int signalled = 0;
  for (int attempt = 0; attempt < 36; ++attempt) {
    const long delay = moment(generator);
    SCOPED_TRACE("SIGTERM after " + std::to_string(delay) + " us");
    for (const std::string& name : names) WriteFile(dir_ / name, "old " + name);
    const pid_t pid = run_to();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    ::kill(pid, SIGTERM);
    const int status = Wait(pid);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
      ++signalled;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(dir_ / "stderr");
    }
    int new_ones = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string now = ReadFile(dir_ / names[i]);
      const bool is_new = now == fresh[i];
      EXPECT_TRUE(is_new || now == "old " + names[i]) << names[i] << " holds neither";
      new_ones += is_new ? 1 : 0;
    }
    EXPECT_TRUE(new_ones == 0 || new_ones == 3) << new_ones << " of the 3 names hold the new contents";
    EXPECT_EQ(test_support::NamesBesideTheRun(dir_),
              (std::set<std::string>{"picture.png", "picture.svg", "script.txt", "trace.txt"}));
  }
  // Some moments fall inside the run, or nothing was shown.
  EXPECT_GT(signalled, 0);
}

// A file size limit (ulimit -f) is a failed write in every mode: one line,
// status 1, what the name held kept and no temporary file left; not an end
// by SIGXFSZ.
TEST_F(ProcessEdgesTest, AFileSizeLimitIsAFailedWriteInEveryMode) {
  struct Case {
    std::string command;  // writes $D/OUT
    std::string out;
    std::string message;
  };
  const std::string bunny_wvs = BUNNY_WVS;
  const std::string bunny_obj = BUNNY_OBJ;
  const std::string headless =
      "printf 'tick 2\\n' | \"$W\" --headless --scene '" + bunny_wvs + "' --size 1600x1200 ";
  const Case cases[] = {
      {"\"$W\" --thumbnail '" + bunny_obj + "' \"$D/thumb.png\" 4096", "thumb.png",
       "cannot write picture $D/thumb.png: File too large"},
      {"\"$W\" --size 4000x3000 --output \"$D/view.png\" '" + bunny_wvs + "'", "view.png",
       "cannot write picture $D/view.png: File too large"},
      {"\"$W\" --output \"$D/view.svg\" '" + bunny_wvs + "'", "view.svg",
       "cannot write picture $D/view.svg: File too large"},
      {"\"$W\" --scene '" + bunny_wvs + "' --write-scene \"$D/scene.wvs\"", "scene.wvs",
       "cannot write $D/scene.wvs: File too large"},
      {headless + "--trace \"$D/trace.txt\"", "trace.txt", "cannot write trace $D/trace.txt: File too large"},
      {headless + "--trace /dev/null --png \"$D/picture.png\"", "picture.png",
       "cannot write picture $D/picture.png: File too large"},
      {headless + "--trace /dev/null --svg \"$D/picture.svg\"", "picture.svg",
       "cannot write picture $D/picture.svg: File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    WriteFile(dir_ / c.out, "precious");
    const Result run = Shell("ulimit -f 20; " + c.command);
    std::string message = "wireview: " + c.message + "\n";
    for (std::size_t at; (at = message.find("$D")) != std::string::npos;)
      message.replace(at, 2, dir_.string());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(ReadFile(dir_ / c.out), "precious");
    EXPECT_EQ(test_support::NamesBesideTheRun(dir_), std::set<std::string>{c.out});
  }
}

// A thumbnail is a file of its own: a FIFO (whose open would wait for a
// reader) or a device as OUT is refused at once, before the model is read;
// standard output still takes the picture.
TEST_F(ProcessEdgesTest, AThumbnailOntoAFifoOrADeviceIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  const std::string bunny = BUNNY_OBJ;
  for (const std::string& out : {(dir_ / "fifo").string(), std::string("/dev/null")}) {
    SCOPED_TRACE(out);
    // The timeout only keeps a run that waits for a reader from hanging the
    // test: it ends it with status 124.
    const Result run = Shell("timeout 10 \"$W\" --thumbnail '" + bunny + "' '" + out + "' 64");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "wireview: cannot write picture " + out + ": not a regular file\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));

  const Result named = Shell("\"$W\" --thumbnail '" + bunny + "' \"$D/thumb.png\" 64");
  const Result dash = Shell("\"$W\" --thumbnail '" + bunny + "' - 64");
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(dash.status, 0);
  EXPECT_EQ(dash.err, "");
  EXPECT_EQ(dash.out.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_TRUE(dash.out == ReadFile(dir_ / "thumb.png")) << "the picture on standard output differs";
  EXPECT_EQ(test_support::NamesBesideTheRun(dir_), (std::set<std::string>{"fifo", "thumb.png"}));
}

// The signals /proc/PID/status says a process ignores (SigIgn), one bit a
// signal, or nothing when it cannot be read.
std::optional<std::uint64_t> IgnoredSignals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigIgn:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  return std::nullopt;
}

bool Ignores(std::uint64_t ignored, int signal) { return ((ignored >> (signal - 1)) & 1U) != 0; }

// The output signals are set up before a model is read, and the import
// child, which keeps ignored signals ignored across exec, gets SIGPIPE and
// SIGXFSZ back at their defaults: a child that writes past a limit, or into
// a pipe whose reader has gone, is stopped as any program is.
TEST_F(ProcessEdgesTest, TheImportChildHasTheDefaultOutputSignals) {
  // A grid of 2 × 299 × 299 triangles, whose import takes long enough for
  // the child to be looked at.
  {
    std::ofstream grid(dir_ / "grid.obj");
    constexpr int kSide = 300;
    for (int i = 0; i < kSide; ++i) {
      for (int j = 0; j < kSide; ++j) grid << "v " << i << ' ' << j << " 0\n";
    }
    for (int i = 0; i + 1 < kSide; ++i) {
      for (int j = 0; j + 1 < kSide; ++j) {
        const int a = i * kSide + j + 1;
        grid << "f " << a << ' ' << a + 1 << ' ' << a + kSide << "\nf " << a + 1 << ' ' << a + kSide + 1
             << ' ' << a + kSide << '\n';
      }
    }
  }
  const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = Start({"--output", (dir_ / "grid.png").string(), (dir_ / "grid.obj").string()}, out);
  ::close(out);
  ASSERT_GT(pid, 0);
  // The child, once it runs its own program: its dispositions are then the
  // ones it keeps.
  const std::string children = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  pid_t child = 0;
  std::optional<std::uint64_t> parent_ignores;
  std::optional<std::uint64_t> child_ignores;
  const bool seen = Eventually([&] {
    std::ifstream list(children);
    if (!(list >> child)) return false;
    const std::string cmdline = ReadFile("/proc/" + std::to_string(child) + "/cmdline");
    if (cmdline.find("--import-child") == std::string::npos) return false;
    parent_ignores = IgnoredSignals(pid);
    child_ignores = IgnoredSignals(child);
    return true;
  });
  const int status = Wait(pid);
  ASSERT_TRUE(seen) << "the import child was not seen";
  ASSERT_TRUE(parent_ignores && child_ignores);
  EXPECT_TRUE(Ignores(*parent_ignores, SIGPIPE) && Ignores(*parent_ignores, SIGXFSZ))
      << "the viewer reads the model before it ignores the output signals";
  EXPECT_FALSE(Ignores(*child_ignores, SIGPIPE));
  EXPECT_FALSE(Ignores(*child_ignores, SIGXFSZ));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(dir_ / "stderr");
}

}  // namespace
