// End-to-end runs of `wireview --headless`: the binary is started on short
// scripts and its trace, messages and exit status are compared with goldens
// written by hand from the viewer's worked examples.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include "support/scratch.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using test_support::ReadFile;
using test_support::Result;
using test_support::WriteFile;

class HeadlessTest : public test_support::ScratchTest {
 protected:
  HeadlessTest() : ScratchTest("wireview-e2e-") {}

  // Runs the binary with `args` through the shell, `script` on standard input;
  // `env` comes before it on the command line (env -u NAME ...).
  Result Wireview(const std::string& args, const std::string& script = "", const std::string& env = "") {
    return test_support::Run(dir_, WIREVIEW_BINARY, args, script, env);
  }

  // Runs a bash command line with $W set to the binary and $D to the test's
  // folder; its standard output and error are captured.
  Result Shell(const std::string& line) { return test_support::Shell(dir_, WIREVIEW_BINARY, line); }

  // Feeds the stored script through standard input. With no --trace option the trace comes back in
  // Result::out, where the golden comparisons look for it.
  Result Case(const std::string& name) {
    return Wireview("--headless", ReadFile(fs::path(E2E_CASES) / (name + ".script")));
  }

  static std::string Golden(const std::string& file) { return ReadFile(fs::path(E2E_CASES) / file); }
};

std::size_t CountLines(const std::string& trace, const std::string& line) {
  std::size_t count = 0;
  std::istringstream in(trace);
  // Whole lines are compared, so a search for "width 1" does not also count a line that merely
  // begins with it, as "width 10" would.
  for (std::string l; std::getline(in, l);) count += l == line ? 1U : 0U;
  return count;
}

TEST_F(HeadlessTest, GoldenPrefixes) {
  for (const char* name : {"w_tick", "first_tick"}) {
    const Result run = Case(name);
    EXPECT_EQ(run.status, 0) << name;
    EXPECT_EQ(run.err, "") << name;
    const std::string golden = Golden(std::string(name) + ".prefix");
    // Only the start is compared, so the golden need not hold the rest of the trace. A run shorter
    // than the golden still fails, since substr then returns less text.
    EXPECT_EQ(run.out.substr(0, golden.size()), golden) << name;
  }
}

TEST_F(HeadlessTest, GoldenExactTraces) {
  for (const char* name : {"fov", "wheel"}) {
    const Result run = Case(name);
    EXPECT_EQ(run.status, 0) << name;
    EXPECT_EQ(run.err, "") << name;
    EXPECT_EQ(run.out, Golden(std::string(name) + ".exact")) << name;
  }
}

TEST_F(HeadlessTest, GoldenBlocksAppearWhole) {
  for (const char* name : {"two_ticks", "centre", "dialogs", "back", "ten_w", "ten_w2", "drag"}) {
    const Result run = Case(name);
    EXPECT_EQ(run.status, 0) << name;
    EXPECT_EQ(run.err, "") << name;
    const std::string block = Golden(std::string(name) + ".block");
    // The newline put before both strings ties the block to the start of a line, and still lets it
    // match at the very first line of the trace.
    EXPECT_NE(("\n" + run.out).find("\n" + block), std::string::npos) << name << " lacks:\n" << block;
  }
}

TEST_F(HeadlessTest, EveryCallIsTracedEveryTick) {
  const Result run = Wireview("--headless", "tick\ntick\nlabels off\ntick\n");
  ASSERT_EQ(run.status, 0);
  // Three frames: a dot width per point of the three visible objects, and a
  // line width before each of the ten segments of every edge.
  EXPECT_EQ(CountLines(run.out, "clear"), 3U);
  // The three objects have 8, 64 and 6 points, 78 in a frame and 234 in three.
  EXPECT_EQ(CountLines(run.out, "width 3"), 3U * (8 + 64 + 6));
  // Their 8, 112 and 11 edges make 131; with ten segments each that is 1310 widths in a frame and
  // 3930 in three.
  EXPECT_EQ(CountLines(run.out, "width 1"), 3U * 10 * (8 + 112 + 11));
  EXPECT_EQ(CountLines(run.out, "label LabelX 0"), 3U);
  // With labels off only the five overlay lines are printed.
  const std::string third = run.out.substr(run.out.rfind("clear\n"));
  std::size_t prints = 0;
  std::istringstream in(third);
  // rfind with position 0 can match only at the start, so this is a starts-with test; the tests
  // below use it in the same way.
  for (std::string l; std::getline(in, l);) prints += l.rfind("print ", 0) == 0 ? 1U : 0U;
  EXPECT_EQ(prints, 5U);
}

TEST_F(HeadlessTest, BadLinesStopTheRunAndKeepWhatWasTraced) {
  struct Case {
    std::string script;
    std::string message;
  };
  const Case cases[] = {
      {"click LabelX 2\njump 3\ntick\n", "wireview: script line 2: unknown word: jump 3\n"},
      {"click LabelX 2\n# c\nkeydown\n", "wireview: script line 3: missing number: keydown\n"},
      {"click LabelX 2\ntick 1 2\n", "wireview: script line 2: extra field: tick 1 2\n"},
      {"\nclick LabelX 2\n\ntick 1.5\r\n", "wireview: script line 4: malformed number: tick 1.5\n"},
      {"click LabelX 2\nkeydown 65536\n", "wireview: script line 2: number out of range: keydown 65536\n"},
      {"click LabelX 2\nsize 0 5\n", "wireview: script line 2: number out of range: size 0 5\n"},
      {"click LabelX 2\nclick LabelW 5\n", "wireview: script line 2: unknown label name: click LabelW 5\n"},
      // A line's control characters are shown, never obeyed by the terminal.
      {"click LabelX 2\ntick\0 1\n"s, "wireview: script line 2: unknown word: tick\\x00 1\n"},
      {"click LabelX 2\nkeydown \x1b[2J\n", "wireview: script line 2: malformed number: keydown \\x1B[2J\n"},
      {"click LabelX 2\ndrag 5\n", "wireview: script line 2: missing number: drag 5\n"},
      {"click LabelX 2\ndrag 1 2 3\n", "wireview: script line 2: extra field: drag 1 2 3\n"},
      {"click LabelX 2\ndrag +1 2\n", "wireview: script line 2: malformed number: drag +1 2\n"},
      {"click LabelX 2\ndrag -100001 0\n", "wireview: script line 2: number out of range: drag -100001 0\n"},
      {"click LabelX 2\nwheel -\n", "wireview: script line 2: malformed number: wheel -\n"},
      {"click LabelX 2\nwheel 0\n", "wireview: script line 2: number out of range: wheel 0\n"},
      {"click LabelX 2\nwheel -1001\n", "wireview: script line 2: number out of range: wheel -1001\n"},
      {"click LabelX 2\ntick -1\n", "wireview: script line 2: malformed number: tick -1\n"},
      {"click LabelX 2\nhidden\n", "wireview: script line 2: missing show, remove or dash: hidden\n"},
      {"click LabelX 2\nhidden hide\r\n",
       "wireview: script line 2: expected show, remove or dash: hidden hide\n"},
      {"click LabelX 2\nhidden dash 2\n", "wireview: script line 2: extra field: hidden dash 2\n"},
      {"click LabelX 2\nedges\n", "wireview: script line 2: missing all, feature or outline: edges\n"},
      {"click LabelX 2\nedges every\n",
       "wireview: script line 2: expected all, feature or outline: edges every\n"},
  };
  for (const auto& c : cases) {
    const Result run = Wireview("--headless", c.script);
    EXPECT_EQ(run.status, 2) << c.script;
    EXPECT_EQ(run.err, c.message) << c.script;
    EXPECT_EQ(run.out, "label LabelFOV 90\ninput 0 Please enter the X\n") << c.script;
  }
}

TEST_F(HeadlessTest, ScriptAndTraceFiles) {
  WriteFile(dir_ / "in.txt", "click LabelFOV 30\n");
  const Result run = Wireview("--headless --script '" + (dir_ / "in.txt").string() + "' --trace '" +
                              (dir_ / "out.txt").string() + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(dir_ / "out.txt"),
            "label LabelFOV 90\ninput 90 Please enter the Field of Vision (90)\nlabel LabelFOV 30\n");
}

TEST_F(HeadlessTest, FilesThatCannotBeReadOrWritten) {
  const std::string missing = (dir_ / "no" / "such").string();
  const Result no_script = Wireview("--headless --script '" + missing + "'");
  EXPECT_EQ(no_script.status, 1);
  EXPECT_EQ(no_script.err.rfind("wireview: cannot read script " + missing + ": ", 0), 0U) << no_script.err;
  EXPECT_EQ(std::count(no_script.err.begin(), no_script.err.end(), '\n'), 1);

  const Result no_trace = Wireview("--headless --trace '" + missing + "'", "tick\n");
  EXPECT_EQ(no_trace.status, 1);
  EXPECT_EQ(no_trace.err.rfind("wireview: cannot write trace " + missing + ": ", 0), 0U) << no_trace.err;

  const Result no_png = Wireview("--headless --png '" + missing + ".png'", "tick\n");
  EXPECT_EQ(no_png.status, 1);
  EXPECT_EQ(no_png.err.rfind("wireview: cannot write picture " + missing + ".png: ", 0), 0U) << no_png.err;
  EXPECT_FALSE(fs::exists(missing + ".png"));
}

TEST_F(HeadlessTest, AnUnwritablePictureIsFoundBeforeTheFirstEvent) {
  // A million ticks would take minutes: the run must not start at all.
  struct Case {
    const char* option;
    std::string name;
    const char* reason;
  };
  const Case cases[] = {
      {"--png", dir_.string() + "/missing/x.png", "No such file or directory"},
      {"--png", dir_.string(), "Is a directory"},
      {"--svg", dir_.string() + "/missing/x.svg", "No such file or directory"},
      {"--svg", dir_.string(), "Is a directory"},
  };
  for (const auto& [option, name, reason] : cases) {
    const Result run = Shell("printf 'tick 1000000\\n' | timeout 120 \"$W\" --headless " +
                             std::string(option) + " '" + name + "'");
    EXPECT_EQ(run.status, 1) << option << " " << name;
    EXPECT_EQ(run.err, "wireview: cannot write picture " + name + ": " + reason + "\n");
    EXPECT_EQ(run.out, "") << "nothing is traced, not even the load";
  }
}

TEST_F(HeadlessTest, UnreadableScriptsAreErrorsWithTheReason) {
  const std::pair<std::string, std::string> cases[] = {
      {"\"$W\" --headless < \"$D\"",
       "wireview: cannot read the script from standard input: Is a directory\n"},
      {"\"$W\" --headless <&-",
       "wireview: cannot read the script from standard input: Bad file descriptor\n"},
      {"\"$W\" --headless --script \"$D\"",
       "wireview: cannot read script " + dir_.string() + ": Is a directory\n"},
      {"\"$W\" --headless < /dev/null >&-",
       "wireview: cannot write the trace to standard output: Bad file descriptor\n"},
  };
  for (const auto& [command, message] : cases) {
    const Result run = Shell(command);
    EXPECT_EQ(run.status, 1) << command;
    EXPECT_EQ(run.err, message) << command;
    EXPECT_EQ(run.out, "") << command;
  }
}

TEST_F(HeadlessTest, AnOutputThatIsTheSameFileIsRefusedBeforeAnythingIsWritten) {
  WriteFile(dir_ / "s.txt", "tick\n");
  fs::create_hard_link(dir_ / "s.txt", dir_ / "hard.txt");
  fs::create_symlink("s.txt", dir_ / "soft.txt");
  const std::pair<const char*, const char*> cases[] = {
      {"--script s.txt --trace s.txt", "the trace (s.txt) is the same file as the script (s.txt)"},
      {"--script s.txt --png s.txt", "the picture (s.txt) is the same file as the script (s.txt)"},
      {"--script s.txt --trace hard.txt", "the trace (hard.txt) is the same file as the script (s.txt)"},
      {"--script soft.txt --png ./s.txt", "the picture (./s.txt) is the same file as the script (soft.txt)"},
      {"--trace new.txt --png ./new.txt < s.txt",
       "the picture (./new.txt) is the same file as the trace (new.txt)"},
      {"--png s.txt < s.txt", "the picture (s.txt) is the same file as the script (standard input)"},
      {"< s.txt >> s.txt", "the trace (standard output) is the same file as the script (standard input)"},
      {"--trace - --png /dev/stdout < s.txt >> out.txt",
       "the picture (/dev/stdout) is the same file as the trace (standard output)"},
      {"--script s.txt --svg hard.txt", "the SVG picture (hard.txt) is the same file as the script (s.txt)"},
      {"--trace new.txt --svg ./new.txt < s.txt",
       "the SVG picture (./new.txt) is the same file as the trace (new.txt)"},
      {"--trace /dev/null --png new.txt --svg ./new.txt < s.txt",
       "the SVG picture (./new.txt) is the same file as the picture (new.txt)"},
  };
  for (const auto& [args, message] : cases) {
    const Result run = Shell(std::string("cd \"$D\" && \"$W\" --headless ") + args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_EQ(run.err, std::string("wireview: ") + message + "\n");
    EXPECT_EQ(run.out, "") << args;
    EXPECT_EQ(ReadFile(dir_ / "s.txt"), "tick\n") << args;
    EXPECT_FALSE(fs::exists(dir_ / "new.txt")) << args;
    if (fs::exists(dir_ / "out.txt")) {
      EXPECT_EQ(ReadFile(dir_ / "out.txt"), "") << args;
    }
  }
  // A character device (a terminal, a null device) may be the script and
  // every output at once. The node is our own: the system's are not put at
  // risk by a program that would replace them.
  const Result devices = Shell(
      "mknod \"$D/null\" c 1 3 || exit 99\n"
      "\"$W\" --headless --script \"$D/null\" --trace \"$D/null\" --png \"$D/null\"");
  if (devices.status != 99) {
    EXPECT_EQ(devices.status, 0) << devices.err;
    EXPECT_TRUE(fs::is_character_file(dir_ / "null"));
  }
}

TEST_F(HeadlessTest, OutputsThatAreNotRegularFilesAreWrittenInPlace) {
  const Result reference =
      Shell("printf 'tick 2\\n' | \"$W\" --headless --png \"$D/ref.png\" --trace \"$D/ref.txt\"");
  ASSERT_EQ(reference.status, 0) << reference.err;

  // A FIFO's reader gets the picture and the trace, and the FIFOs stay.
  const Result fifo = Shell(
      "cd \"$D\" && mkfifo png.fifo trace.fifo || exit 99\n"
      "timeout 60 cat png.fifo > got.png & timeout 60 cat trace.fifo > got.txt &\n"
      "printf 'tick 2\\n' | \"$W\" --headless --png png.fifo --trace trace.fifo; s=$?; wait; exit $s");
  EXPECT_EQ(fifo.status, 0) << fifo.err;
  EXPECT_TRUE(fs::is_fifo(dir_ / "png.fifo"));
  EXPECT_TRUE(fs::is_fifo(dir_ / "trace.fifo"));
  EXPECT_EQ(ReadFile(dir_ / "got.png"), ReadFile(dir_ / "ref.png"));
  EXPECT_EQ(ReadFile(dir_ / "got.txt"), ReadFile(dir_ / "ref.txt"));

  // A symlink stays a link; its target, in another folder, is replaced.
  fs::create_directories(dir_ / "sub");
  WriteFile(dir_ / "sub" / "old.txt", "old trace");
  fs::create_symlink("sub/pic.png", dir_ / "pic.png");
  fs::create_symlink("sub/old.txt", dir_ / "trace.txt");
  const Result links =
      Shell("cd \"$D\" && printf 'tick 2\\n' | \"$W\" --headless --png pic.png --trace trace.txt");
  EXPECT_EQ(links.status, 0) << links.err;
  EXPECT_EQ(fs::read_symlink(dir_ / "pic.png"), "sub/pic.png");
  EXPECT_EQ(fs::read_symlink(dir_ / "trace.txt"), "sub/old.txt");
  EXPECT_EQ(ReadFile(dir_ / "sub" / "pic.png"), ReadFile(dir_ / "ref.png"));
  EXPECT_EQ(ReadFile(dir_ / "sub" / "old.txt"), ReadFile(dir_ / "ref.txt"));
  EXPECT_EQ(test_support::NamesBesideTheRun(dir_ / "sub"), (std::set<std::string>{"old.txt", "pic.png"}));

  // A device node of our own: a full device is written, and stays a device.
  const Result node = Shell(
      "mknod \"$D/full\" c 1 7 || exit 99\n"
      "printf 'tick\\n' | \"$W\" --headless --trace /dev/null --png \"$D/full\"");
  if (node.status != 99) {
    EXPECT_EQ(node.status, 1);
    EXPECT_EQ(node.err,
              "wireview: cannot write picture " + (dir_ / "full").string() + ": No space left on device\n");
    EXPECT_TRUE(fs::is_character_file(dir_ / "full"));
    const Result trace = Shell("printf 'tick\\n' | \"$W\" --headless --trace \"$D/full\"");
    EXPECT_EQ(trace.status, 1);
    EXPECT_EQ(trace.err,
              "wireview: cannot write trace " + (dir_ / "full").string() + ": No space left on device\n");
    EXPECT_TRUE(fs::is_character_file(dir_ / "full"));
  }
  EXPECT_EQ(test_support::NamesBesideTheRun(dir_),
            (std::set<std::string>{"full", "got.png", "got.txt", "pic.png", "png.fifo", "ref.png", "ref.txt",
                                   "sub", "trace.fifo", "trace.txt"}));
}

TEST_F(HeadlessTest, AFailedTraceWriteStopsAtOnceAndKeepsTheFileItWouldReplace) {
  // A file size limit makes the trace fail part-way, as a full disk does. A
  // million ticks would take minutes if the failure were noticed late.
  WriteFile(dir_ / "trace.txt", "precious\n");
  const Result run = Shell(
      "printf 'tick 1000000\\n' | (ulimit -f 64; timeout 120 \"$W\" --headless --trace \"$D/trace.txt\")");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "wireview: cannot write trace " + (dir_ / "trace.txt").string() + ": File too large\n");
  EXPECT_EQ(ReadFile(dir_ / "trace.txt"), "precious\n");
  EXPECT_EQ(test_support::NamesBesideTheRun(dir_), std::set<std::string>{"trace.txt"});
}

TEST_F(HeadlessTest, AReaderThatGoesAwayEndsTheRunAtOnceUnlessAPictureIsWanted) {
  const Result quiet = Shell(
      "printf 'tick 1000000\\n' | timeout 120 \"$W\" --headless | head -c 100 > /dev/null; exit "
      "${PIPESTATUS[1]}");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");

  // With --png the run goes on without the trace and writes the picture.
  const Result reference =
      Shell("printf 'tick 20\\n' | \"$W\" --headless --png \"$D/ref.png\" --trace /dev/null");
  ASSERT_EQ(reference.status, 0) << reference.err;
  const Result piped = Shell(
      "printf 'tick 20\\n' | \"$W\" --headless --png \"$D/piped.png\" | head -c 100 > /dev/null; exit "
      "${PIPESTATUS[1]}");
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(ReadFile(dir_ / "piped.png"), ReadFile(dir_ / "ref.png"));
}

TEST_F(HeadlessTest, ABadLineWritesNoPicture) {
  const Result run = Wireview(
      "--headless --png '" + (dir_ / "p.png").string() + "' --svg '" + (dir_ / "p.svg").string() + "'",
      "tick\njump\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_FALSE(fs::exists(dir_ / "p.png"));
  EXPECT_FALSE(fs::exists(dir_ / "p.svg"));
}

TEST_F(HeadlessTest, ThePictureDependsOnlyOnTheScriptAndTheOptions) {
  // A font configuration that asks for everything a picture could differ by.
  WriteFile(dir_ / "fonts.conf",
            "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
            "<dir>/usr/share/fonts</dir>\n<match target=\"font\">\n"
            "<edit name=\"antialias\" mode=\"assign\"><bool>false</bool></edit>\n"
            "<edit name=\"hintstyle\" mode=\"assign\"><const>hintfull</const></edit>\n"
            "<edit name=\"rgba\" mode=\"assign\"><const>rgb</const></edit>\n"
            "<edit name=\"autohint\" mode=\"assign\"><bool>true</bool></edit>\n"
            "</match>\n</fontconfig>\n");
  const char* const environments[] = {
      "",
      "QT_SCALE_FACTOR=2",
      "QT_FONT_DPI=1000",
      "FONTCONFIG_FILE=/nonexistent",
      "FONTCONFIG_FILE=\"$D/fonts.conf\"",
      "QT_SCALE_FACTOR=3 QT_FONT_DPI=50 XDG_CURRENT_DESKTOP=GNOME QT_QPA_PLATFORM=xcb",
  };
  std::string first;
  for (const char* environment : environments) {
    const Result run = Shell(std::string("printf 'tick 2\\n' | env ") + environment +
                             " \"$W\" --headless --png \"$D/p.png\" --trace /dev/null");
    EXPECT_EQ(run.status, 0) << environment;
    EXPECT_EQ(run.err, "") << environment;
    const std::string png = ReadFile(dir_ / "p.png");
    ASSERT_GT(png.size(), 100U) << environment;
    if (first.empty()) first = png;
    EXPECT_TRUE(png == first) << environment << ": the picture differs";
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressLimitsWork = false;  // the sanitizer reserves terabytes
#else
constexpr bool kAddressLimitsWork = true;
#endif

TEST_F(HeadlessTest, ALongLineCostsMemoryInProportionToItsLength) {
  if (!kAddressLimitsWork) GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
  // 50 MB of spaces after a word, under a 400 MB address-space limit.
  const Result spaces = Shell(
      "{ printf 'tick'; head -c 50000000 /dev/zero | tr '\\0' ' '; echo; } > \"$D/long.txt\"\n"
      "ulimit -v 400000; \"$W\" --headless --script \"$D/long.txt\" 2>&1 >/dev/null | head -c 40");
  // The message quotes the whole line, so head keeps just its first 40 characters, which end after
  // the "ti" of "tick". In that command 2>&1 comes before >/dev/null, so the messages go to the
  // pipe and the trace is thrown away.
  EXPECT_EQ(spaces.out, "wireview: script line 1: extra field: ti");
  // Run again without the pipe, because a pipeline returns the status of its last command, which
  // above is head.
  const Result status =
      Shell("ulimit -v 400000; \"$W\" --headless --script \"$D/long.txt\" > /dev/null 2>&1");
  EXPECT_EQ(status.status, 2);

  // A line longer than the memory there is: a message, not an abort.
  const Result huge = Shell(
      "{ printf 'click LabelX '; head -c 1000000000 /dev/zero | tr '\\0' 1; } |"
      " (ulimit -v 400000; \"$W\" --headless)");
  // The line has no end within a billion characters, more than the limit of 400000 KiB can hold.
  // Running out of memory is not a mistake in the script, so the status is 1 and not 2.
  EXPECT_EQ(huge.status, 1);
  EXPECT_EQ(huge.err, "wireview: script line 1: not enough memory for the line\n");
}

TEST_F(HeadlessTest, APictureTooLargeForTheMemoryIsSaidToBeSo) {
  if (!kAddressLimitsWork) GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
  const Result start =
      Shell("ulimit -v 1000000; \"$W\" --headless --size 16384x16384 --png \"$D/big.png\" < /dev/null");
  EXPECT_EQ(start.status, 1);
  EXPECT_EQ(start.err, "wireview: not enough memory for a 16384\u00d716384 picture\n");
  EXPECT_EQ(start.out, "");

  const Result resized = Shell(
      "printf 'tick\\nsize 16384 16384\\ntick\\n' |"
      " (ulimit -v 1000000; \"$W\" --headless --size 20x20 --png \"$D/big.png\" --trace /dev/null)");
  EXPECT_EQ(resized.status, 1);
  EXPECT_EQ(resized.err, "wireview: script line 2: not enough memory for a 16384\u00d716384 picture\n");
  EXPECT_FALSE(fs::exists(dir_ / "big.png"));
}

TEST_F(HeadlessTest, OptionErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {"--headless --bogus", "wireview: unknown option '--bogus' (try --help)\n"},
      {"--headless --size 0x5",
       "wireview: malformed size '0x5' (expected WxH, each 1 to 16384) (try --help)\n"},
      {"--headless --size 10x",
       "wireview: malformed size '10x' (expected WxH, each 1 to 16384) (try --help)\n"},
      {"--headless --script", "wireview: option --script needs a value (try --help)\n"},
      {"--trace x", "wireview: option --trace goes with --headless, not with the window (try --help)\n"},
      {"--stats --png x.png",
       "wireview: option --png goes with --headless, not with the window (try --help)\n"},
      {"--headless --stats",
       "wireview: option --stats goes with the window, not with --headless (try --help)\n"},
      {"--stats --headless",
       "wireview: option --stats goes with the window, not with --headless (try --help)\n"},
      {"--headless --script ''", "wireview: option --script needs a file name (try --help)\n"},
      {"--headless --trace ''", "wireview: option --trace needs a file name (try --help)\n"},
      {"--headless --threads 0", "wireview: malformed thread count '0' (expected 1 to 256) (try --help)\n"},
      {"--headless --threads 257",
       "wireview: malformed thread count '257' (expected 1 to 256) (try --help)\n"},
      {"--headless --threads -2", "wireview: malformed thread count '-2' (expected 1 to 256) (try --help)\n"},
      {"--headless --threads 4x", "wireview: malformed thread count '4x' (expected 1 to 256) (try --help)\n"},
      {"--headless --threads", "wireview: option --threads needs a value (try --help)\n"},
      // Writing a scene is a mode of its own: only the scene options go with it.
      {"--headless --write-scene x",
       "wireview: --write-scene writes the scene and exits: it does not go with --headless (try --help)\n"},
      {"--write-scene - --trace x",
       "wireview: option --trace goes with --headless, not with --write-scene (try --help)\n"},
      {"--write-scene - --threads 2",
       "wireview: option --threads goes with the window or --headless or --output, not with --write-scene "
       "(try --help)\n"},
      {"--frames x", "wireview: option --frames goes with --headless, not with the window (try --help)\n"},
      {"--headless a.obj --scene b.obj", "wireview: more than one scene file (try --help)\n"},
      {"--headless --edges some",
       "wireview: malformed edges 'some' (expected all, feature or outline) (try --help)\n"},
      {"--headless --crease 181",
       "wireview: malformed crease angle '181' (expected degrees from 0 to 180) (try --help)\n"},
      {"--svg x.svg", "wireview: option --svg goes with --headless, not with the window (try --help)\n"},
      {"--headless --svg ''", "wireview: option --svg needs a file name (try --help)\n"},
      // A thumbnail is a mode of its own, of three values and no other option.
      {"--thumbnail a.obj b.png", "wireview: option --thumbnail needs 3 values (try --help)\n"},
      {"--thumbnail a.obj b.png 0",
       "wireview: malformed thumbnail size '0' (expected 1 to 16384) (try --help)\n"},
      {"--thumbnail a.obj b.png 16385",
       "wireview: malformed thumbnail size '16385' (expected 1 to 16384) (try --help)\n"},
      {"--thumbnail a.obj b.png 12px",
       "wireview: malformed thumbnail size '12px' (expected 1 to 16384) (try --help)\n"},
      {"--thumbnail a.obj '' 12",
       "wireview: option --thumbnail needs two file names and a size (try --help)\n"},
      {"--thumbnail a.obj b.png 12 --headless",
       "wireview: --thumbnail writes one preview and exits: it goes with no other mode (try --help)\n"},
      {"--write-scene - --thumbnail a.obj b.png 12",
       "wireview: --thumbnail writes one preview and exits: it goes with no other mode (try --help)\n"},
      {"--thumbnail a.obj b.png 12 c.obj",
       "wireview: option --scene goes with the window or --headless or --write-scene or --output, not with "
       "--thumbnail (try --help)\n"},
      // --output writes one picture: it is a mode of its own too.
      {"--output", "wireview: option --output needs a value (try --help)\n"},
      {"--output a.png --headless",
       "wireview: --output writes one picture and exits: it goes with no other mode (try --help)\n"},
      {"--output a.png --png b.png",
       "wireview: option --png goes with --headless, not with --output (try --help)\n"},
      {"--thumbnail a.obj b.png 12 --size 5x5",
       "wireview: option --size goes with the window or --headless or --output, not with --thumbnail (try "
       "--help)\n"},
      // How the scene is drawn: --hidden goes with the three modes that draw.
      {"--headless --hidden hide",
       "wireview: malformed hidden-line mode 'hide' (expected show, remove or dash) (try --help)\n"},
      {"--hidden", "wireview: option --hidden needs a value (try --help)\n"},
      {"--write-scene - --hidden remove",
       "wireview: option --hidden goes with the window or --headless or --thumbnail or --output, not with "
       "--write-scene (try --help)\n"},
  };
  for (auto [args, message] : cases) {
    const Result run = Wireview(args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_EQ(run.err, message) << args;
    EXPECT_EQ(run.out, "") << args;
  }
  const Result help = Wireview("--help");
  EXPECT_EQ(help.status, 0);
  // Every option's line names the mode it belongs to.
  const std::pair<const char*, const char*> modes[] = {
      {"--headless ", "headless"},
      {"--stats ", "window"},
      {"--script FILE ", "headless"},
      {"--trace FILE ", "headless"},
      {"--png FILE ", "headless"},
      {"--size WxH ", "sized"},
      {"--scene FILE ", "any"},
      {"--write-scene OUT ", "write"},
      {"--keep-units ", "all"},
      {"--output PIC ", "output"},
      {"--edges all|feature|outline ", "all"},
      {"--crease DEG ", "all"},
      {"--hidden show|remove|dash ", "drawing"},
      {"--help ", "any"},
      {"--version ", "any"},
      {"--svg FILE ", "headless"},
      {"--thumbnail IN OUT SIZE ", "thumbnail"},
  };
  for (const auto& [option, mode] : modes) {
    const std::string start = std::string("\n  ") + option;
    const std::size_t at = help.out.find(start);
    ASSERT_NE(at, std::string::npos) << option;
    std::istringstream rest(help.out.substr(at + start.size()));
    std::string word;
    rest >> word;
    EXPECT_EQ(word, mode) << option;
  }
  const Result version = Wireview("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("wireview ", 0), 0U);
}

using test_support::LastFrame;

// The dots of a trace's lines, and those of them on a picture of 556 × 452.
std::pair<std::size_t, std::size_t> DotsOnScreen(const std::string& frame) {
  std::size_t dots = 0;
  std::size_t on = 0;
  std::istringstream in(frame);
  for (std::string line; std::getline(in, line);) {
    int x = 0;
    int y = 0;
    // A line counts only if it starts with "point " and both numbers can be read; other lines are
    // skipped. The pair returned holds the count of all dots first, then of those on the picture.
    if (line.rfind("point ", 0) != 0 || std::sscanf(line.c_str(), "point %d %d", &x, &y) != 2) continue;
    ++dots;
    // Valid pixels run from 0 to 555 across and 0 to 451 down, so a dot at x = 556 is already
    // outside.
    if (x >= 0 && x < 556 && y >= 0 && y < 452) ++on;
  }
  return {dots, on};
}

TEST_F(HeadlessTest, AQuarterOrbitEndsBesideTheCentreLookingAlongX) {
  // The bunny is fitted centred on the start camera's look direction, 2.73
  // in front (with true proportions its height has a smaller angle than its
  // width): a quarter turn to the right puts the camera 2.73 to its left,
  // level with it, looking along +x.
  const Result run =
      Wireview("--headless --scene '" + std::string(BUNNY_WVS) + "'", "tick\norbit 556 0\ntick\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string frame = LastFrame(run.out);
  const std::size_t labels = run.out.rfind("label LabelX ");
  ASSERT_NE(labels, std::string::npos);
  const std::string expected = "label LabelX -2.74\nlabel LabelY 0\nlabel LabelZ 2.73\nlabel LabelRo 0\n";
  EXPECT_EQ(run.out.substr(labels, expected.size()), expected);
  EXPECT_NE(frame.find("\nprint l=i - 0j + 0k\n"), std::string::npos) << frame.substr(0, 200);
  // Every dot is still on the picture.
  EXPECT_EQ(DotsOnScreen(frame), (std::pair<std::size_t, std::size_t>{1839, 1839}));
}

TEST_F(HeadlessTest, FitBringsEveryDotBackOnScreen) {
  // Flown back, put thirty units back and aside, and turned 60 degrees away:
  // not a dot on the picture.
  const std::string away =
      "keydown 83\ntick 10\nkeyup 83\nclick LabelZ -30\nclick LabelX 12\nkeydown 39\ntick 20\nkeyup "
      "39\ntick\n";
  const std::string scene = "--headless --scene '" + std::string(BUNNY_WVS) + "'";
  const Result lost = Wireview(scene, away);
  ASSERT_EQ(lost.status, 0) << lost.err;
  // Shows that the camera really is lost before fit is tried; otherwise the second half could pass
  // without fit doing anything.
  EXPECT_EQ(DotsOnScreen(LastFrame(lost.out)).second, 0U);
  // The script differs from the first run only in its last two lines. The tick after fit is needed
  // because the dots are counted in the last frame drawn.
  const Result found = Wireview(scene, away + "fit\ntick\n");
  ASSERT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(DotsOnScreen(LastFrame(found.out)), (std::pair<std::size_t, std::size_t>{1839, 1839}));
}

TEST_F(HeadlessTest, TheWindowsCommandKeysAreStillIgnoredKeysInScripts) {
  // Home, PageUp, PageDown, F1, I and H are the window's commands; in a
  // script their codes are keys the viewer ignores, as they always were.
  const Result plain = Wireview("--headless", "keydown 87\ntick 3\n");
  const Result keys =
      Wireview("--headless",
               "keydown 36\nkeydown 33\nkeydown 34\nkeydown 112\nkeydown 73\nkeydown 72\nkeydown 87\ntick\n"
               "keyup 36\nkeyup 112\nkeyup 72\ntick 2\n");
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(keys.status, 0);
  EXPECT_EQ(keys.out, plain.out);
}

// Width and height from a PNG's header chunk.
std::pair<unsigned, unsigned> PngSize(const std::string& png) {
  // PNG stores its numbers with the highest byte first. The cast to unsigned char has to come
  // before the one to unsigned: where char is signed, a byte of 0x80 or more would otherwise
  // spread ones into the higher bits.
  const auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned>(static_cast<unsigned char>(png[at])) << 24) |
           (static_cast<unsigned>(static_cast<unsigned char>(png[at + 1])) << 16) |
           (static_cast<unsigned>(static_cast<unsigned char>(png[at + 2])) << 8) |
           static_cast<unsigned>(static_cast<unsigned char>(png[at + 3]));
  };
  // The signature takes 8 bytes and the first chunk's length and type 4 each, so the width starts
  // at 16 and the height at 20. The text must hold at least 24 bytes; callers check this first.
  return {be32(16), be32(20)};
}

TEST_F(HeadlessTest, WritesThePictureAtTheFinalSize) {
  const fs::path png = dir_ / "out.png";
  const Result run =
      Wireview("--headless --size 320x200 --png '" + png.string() + "'", "tick\nsize 300 150\ntick\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string bytes = ReadFile(png);
  ASSERT_GE(bytes.size(), 24U);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  EXPECT_EQ(PngSize(bytes), (std::pair<unsigned, unsigned>{300, 150}));
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "out.png" || name == "stdin" || name == "stdout" || name == "stderr") << name;
  }
}

TEST_F(HeadlessTest, TheWindowWithoutADisplaySaysSoInOneLine) {
  // No display of any kind, and Qt left to choose its platform itself.
  const Result run =
      Wireview("", "", "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE");
  // The variables are removed instead of being set empty, so the program starts as it would on a
  // machine with no desktop session.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "wireview: no display could be opened (--headless needs none)\n");
  EXPECT_EQ(run.out, "");
}

// A seeded random script that holds and lets go of every motion key, ticks,
// resizes, changes the field of view and moves the camera.
std::string RandomScript(unsigned seed, int lines) {
  std::mt19937 rng(seed);
  const int keys[] = {37, 38, 39, 40, 16, 32, 65, 68, 83, 87, 188, 190, 13};
  const char* fovs[] = {"90", "60", "120", "1", "179", "45.5", "0", ""};
  // Remembers which keys are down, so a key goes down only when it is up and up only when it is
  // down.
  std::vector<bool> held(std::size(keys), false);
  std::string script;
  for (int i = 0; i < lines; ++i) {
    // Shares out of a hundred: 35 for a key, 45 for ticks, 5 for a resize, 7 for the field of
    // view, 3 for LabelZ and 5 for the labels switch. Ticks lead, so most changes get drawn.
    const auto c = rng() % 100;
    if (c < 35) {
      const std::size_t k = rng() % std::size(keys);
      script += (held[k] ? "keyup " : "keydown ") + std::to_string(keys[k]) + "\n";
      held[k] = !held[k];
    } else if (c < 80) {
      script += "tick " + std::to_string(1 + rng() % 4) + "\n";
    } else if (c < 85) {
      script += "size " + std::to_string(1 + rng() % 700) + " " + std::to_string(1 + rng() % 500) + "\n";
    } else if (c < 92) {
      script += "click LabelFOV "s + fovs[rng() % std::size(fovs)] + "\n";
    } else if (c < 95) {
      // The remainder is 0 to 8, which gives -6 to 2. It becomes an int before the subtraction
      // because the generator's values are unsigned and would wrap below zero.
      script += "click LabelZ " + std::to_string(static_cast<int>(rng() % 9) - 6) + "\n";
    } else {
      script += "labels "s + (rng() % 2 == 0 ? "on" : "off") + "\n";
    }
  }
  return script;
}

TEST_F(HeadlessTest, EveryThreadCountGivesTheSameTraceAndPicture) {
  // The binary's --threads reaches the frame and the picture: the bunny over
  // a random script gives the same trace and PNG on eight threads as on one.
  // Thread counts, scenes and scripts of every kind are compared in process
  // (tests/headless/threads_test.cpp).
  WriteFile(dir_ / "script.txt", RandomScript(1, 150));
  const auto run = [&](const char* threads) {
    const fs::path png = dir_ / (std::string("out-") + threads + ".png");
    Result result =
        Wireview("--headless --scene '" BUNNY_WVS "' --threads " + std::string(threads) + " --script '" +
                 (dir_ / "script.txt").string() + "' --png '" + png.string() + "'");
    EXPECT_EQ(result.status, 0) << threads << ": " << result.err;
    EXPECT_EQ(result.err, "") << threads;
    return std::pair(std::move(result.out), ReadFile(png));
  };
  const auto one = run("1");
  const auto eight = run("8");
  ASSERT_FALSE(one.second.empty());
  EXPECT_TRUE(eight.first == one.first) << "the traces differ";
  EXPECT_TRUE(eight.second == one.second) << "the pictures differ";
}

TEST_F(HeadlessTest, AReaderThatStopsEarlyEndsTheRunQuietly) {
  WriteFile(dir_ / "in.txt", "keydown 87\ntick 1000\n");
  const std::string command = std::string("'") + WIREVIEW_BINARY + "' --headless --script '" +
                              (dir_ / "in.txt").string() + "' 2> '" + (dir_ / "stderr").string() +
                              "' | head -n 5 > /dev/null; exit ${PIPESTATUS[0]}";
  WriteFile(dir_ / "pipe.sh", command + "\n");
  const int raw = std::system(("bash '" + (dir_ / "pipe.sh").string() + "'").c_str());
  EXPECT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  EXPECT_EQ(ReadFile(dir_ / "stderr"), "");
}

}  // namespace

namespace {

// One picture after every tick, numbered from 1, each the picture --png
// writes after the same ticks; the folder is made when it is missing.
TEST_F(HeadlessTest, FramesArePicturesAfterEveryTick) {
  const fs::path frames = dir_ / "frames";
  const Result run = Wireview("--headless --size 120x90 --frames '" + frames.string() + "'",
                              "keydown 87\ntick 2\nbutton\nkeyup 87\nclick LabelX 1\ntick\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(frames)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame-000001.png", "frame-000002.png", "frame-000003.png",
                                             "frame-000004.png"}));
  const Result third = Wireview("--headless --size 120x90 --png '" + (dir_ / "third.png").string() + "'",
                                "keydown 87\ntick 2\nbutton\n");
  ASSERT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(ReadFile(frames / "frame-000003.png"), ReadFile(dir_ / "third.png"));
  EXPECT_NE(ReadFile(frames / "frame-000003.png"), ReadFile(frames / "frame-000004.png"));

  // A folder that cannot be made is found before the first event.
  const fs::path nowhere = dir_ / "no" / "such";
  const Result refused = Wireview("--headless --frames '" + nowhere.string() + "'", "tick\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "wireview: cannot write frames to " + nowhere.string() + ": No such file or directory\n");
  EXPECT_EQ(refused.out, "");
}

// A frame that cannot be written ends the run at once, with its one line;
// the trace up to that tick is written, and no later frame is.
TEST_F(HeadlessTest, AFrameThatCannotBeWrittenEndsTheRun) {
  const fs::path frames = dir_ / "frames";
  fs::create_directories(frames / "frame-000002.png");  // a folder in the second frame's place
  const Result run =
      Wireview("--headless --size 40x30 --frames '" + frames.string() + "'", "tick 3\nbutton\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "wireview: cannot write frame " + (frames / "frame-000002.png").string() + ": Is a directory\n");
  EXPECT_EQ(CountLines(run.out, "clear"), 2U);
  EXPECT_TRUE(fs::exists(frames / "frame-000001.png"));
  EXPECT_FALSE(fs::exists(frames / "frame-000003.png"));
}

}  // namespace

namespace {

// A file manager's thumbnail: the model as a PNG of the size asked for, from
// a path or a file:// URI; the picture of a native scene file is that of the
// model it was written from.
TEST_F(HeadlessTest, AThumbnailIsAPictureOfTheSizeAskedFor) {
  fs::create_directories(dir_ / "my models");
  fs::copy_file(BUNNY_OBJ, dir_ / "my models" / "bunny #1.obj");
  struct Case {
    std::string input;
    const char* size;
    std::pair<unsigned, unsigned> picture;
  };
  const Case cases[] = {
      {BUNNY_OBJ, "256", {256, 208}},
      {BUNNY_WVS, "256", {256, 208}},
      {"file://" + dir_.string() + "/my%20models/bunny%20%231.obj", "128", {128, 104}},
      {"FILE://localhost" + dir_.string() + "/my%20models/bunny%20%231.obj", "1", {1, 1}},
  };
  std::string first;
  for (const auto& [input, size, picture] : cases) {
    const fs::path png = dir_ / "thumb.png";
    fs::remove(png);
    const Result run = Wireview("--thumbnail '" + input + "' '" + png.string() + "' " + size);
    EXPECT_EQ(run.status, 0) << input << ": " << run.err;
    EXPECT_EQ(run.err, "") << input;
    EXPECT_EQ(run.out, "") << input;
    const std::string bytes = ReadFile(png);
    ASSERT_GE(bytes.size(), 24U) << input;
    EXPECT_EQ(PngSize(bytes), picture) << input;
    if (first.empty()) {
      first = bytes;
    } else if (std::string(size) == "256") {
      EXPECT_TRUE(bytes == first) << input << ": the native copy draws another picture";
    }
  }
}

// What a thumbnail cannot be made of: one line, and the output as it was (a
// picture already there stays whole).
TEST_F(HeadlessTest, AThumbnailThatCannotBeMadeLeavesTheOutputAsItWas) {
  WriteFile(dir_ / "garbage.ply", "ply\nformat ascii 1.0\nelement vertex 99999999999\nend_header\n");
  WriteFile(dir_ / "empty.obj", "");
  WriteFile(dir_ / "old.png", "old picture");
  const std::string d = dir_.string();
  struct Case {
    std::string input;
    std::string output;
    int status;
    std::string message;  // the start of the one line
  };
  const Case cases[] = {
      {d + "/garbage.ply", d + "/old.png", 1, "wireview: " + d + "/garbage.ply: the file is damaged: "},
      {d + "/empty.obj", d + "/old.png", 1, "wireview: " + d + "/empty.obj: the file holds no geometry"},
      {d + "/missing.obj", d + "/old.png", 1, "wireview: " + d + "/missing.obj: "},
      {d, d + "/old.png", 1, "wireview: " + d + ": "},
      {"sftp://host" + d + "/a.obj", d + "/old.png", 1,
       "wireview: sftp://host" + d + "/a.obj: not the name or file:// URI of a local file"},
      {"file://elsewhere" + d + "/a.obj", d + "/old.png", 1, "wireview: file://elsewhere"},
      {"file://" + d + "/a%2.obj", d + "/old.png", 1, "wireview: file://"},
      {"file://" + d + "/a%00.obj", d + "/old.png", 1, "wireview: file://"},
      {"file://" + d + "/a.obj?x", d + "/old.png", 1, "wireview: file://"},
      // The picture's name is checked before the model is read.
      {d + "/garbage.ply", d + "/no/such/t.png", 1,
       "wireview: cannot write picture " + d + "/no/such/t.png: "},
      {BUNNY_OBJ, d, 1, "wireview: cannot write picture " + d + ": Is a directory"},
      {d + "/old.png", d + "/old.png", 2,
       "wireview: --thumbnail would replace the model file " + d + "/old.png"},
  };
  for (const auto& [input, output, status, message] : cases) {
    const Result run = Wireview("--thumbnail '" + input + "' '" + output + "' 128");
    EXPECT_EQ(run.status, status) << input;
    EXPECT_EQ(run.err.rfind(message, 0), 0U) << input << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << input << ": " << run.err;
    EXPECT_EQ(ReadFile(dir_ / "old.png"), "old picture") << input;
    EXPECT_EQ(test_support::NamesBesideTheRun(dir_),
              (std::set<std::string>{"empty.obj", "garbage.ply", "old.png"}))
        << input;
  }
}

}  // namespace

namespace {

// The built-in scene has no faces: every drawing style draws it exactly as
// before, trace, picture and SVG, whether chosen by the options or by the
// script's words between the frames.
TEST_F(HeadlessTest, TheBuiltInSceneDrawsTheSameInEveryStyle) {
  const std::string script =
      "keydown 87\ntick 3\nkeyup 87\nlabels off\ndrag 30 -10\ntick 2\nlabels on\norbit 40 5\ntick\n";
  const auto outputs = [&](const std::string& options, const std::string& script_text) {
    const Result run = Wireview("--headless " + options + " --png '" + (dir_ / "p.png").string() +
                                    "' --svg '" + (dir_ / "p.svg").string() + "'",
                                script_text);
    EXPECT_EQ(run.status, 0) << options << ": " << run.err;
    EXPECT_EQ(run.err, "") << options;
    return run.out + "\n--png--\n" + ReadFile(dir_ / "p.png") + "\n--svg--\n" + ReadFile(dir_ / "p.svg");
  };
  const std::string plain = outputs("", script);
  ASSERT_GT(plain.size(), 10000U);
  // The style's words between every pair of lines.
  std::string worded;
  const char* const words[] = {"hidden remove", "edges outline", "hidden dash",  "edges feature",
                               "hidden show",   "edges all",     "hidden remove"};
  std::istringstream lines(script);
  std::size_t next = 0;
  for (std::string line; std::getline(lines, line);) {
    worded += std::string(words[next++ % std::size(words)]) + "\n" + line + "\n";
  }
  const std::pair<const char*, std::string> styles[] = {
      {"--hidden show", script},
      {"--hidden remove", script},
      {"--hidden dash", script},
      {"--edges feature", script},
      {"--edges feature --crease 0 --hidden dash", script},
      {"", worded},
      {"--hidden remove --edges feature", worded},
  };
  for (const auto& [options, text] : styles) {
    EXPECT_TRUE(outputs(options, text) == plain) << options << (text == script ? "" : " with the words");
  }
}

// A style chosen by the option and the same style chosen by the script's
// words before the first frame draw the same frames, and a word changes the
// style from the next frame on.
TEST_F(HeadlessTest, TheStyleWordsAndTheOptionsAgree) {
  const std::string scene = "--headless --scene '" + std::string(BUNNY_WVS) + "'";
  const std::pair<std::string, std::string> same[] = {
      {"--hidden remove", "hidden remove\n"},
      {"--hidden dash", "hidden dash\n"},
      {"--hidden remove", "hidden show\nhidden remove\n"},
      {"", "hidden remove\nhidden show\n"},
  };
  for (const auto& [option, words] : same) {
    const Result by_option = Wireview(scene + " " + option, "tick 2\n");
    const Result by_words = Wireview(scene, words + "tick 2\n");
    ASSERT_EQ(by_option.status, 0) << option << ": " << by_option.err;
    ASSERT_EQ(by_words.status, 0) << words << ": " << by_words.err;
    EXPECT_TRUE(by_option.out == by_words.out) << option << " against " << words;
  }
  // A word after the last frame changes no frame of the trace.
  const Result before = Wireview(scene, "tick 2\n");
  const Result after = Wireview(scene, "tick 2\nhidden dash\nedges outline\n");
  ASSERT_EQ(after.status, 0) << after.err;
  EXPECT_TRUE(before.out == after.out);
}

// A thumbnail takes the picture's view: the drawing options and how the
// model is read.
TEST_F(HeadlessTest, AThumbnailTakesTheDrawingOptions) {
  for (const char* options :
       {"", "--hidden show", "--hidden dash", "--edges feature --crease 45", "--up +z", "--keep-units"}) {
    const fs::path png = dir_ / "thumb.png";
    fs::remove(png);
    const Result run = Wireview(std::string(options) + " --thumbnail '" + std::string(BUNNY_OBJ) + "' '" +
                                png.string() + "' 64");
    EXPECT_EQ(run.status, 0) << options << ": " << run.err;
    EXPECT_EQ(run.err, "") << options;
    EXPECT_EQ(PngSize(ReadFile(png)), (std::pair<unsigned, unsigned>{64, 52})) << options;
  }
}

// A model's line drawing reaches every output: the trace leaves out or
// dashes what its faces hide, the SVG keeps the hidden lines in a layer of
// their own, the outline draws the mesh without its dots, every thread count
// draws the same, the model's written native file draws the same as the
// model, and the thumbnail draws with hidden lines removed.
TEST_F(HeadlessTest, AModelsLineDrawingReachesEveryOutput) {
  const std::string obj = std::string(BUNNY_OBJ);
  const auto count = [](const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (std::size_t at = text.find("\n" + word); at != std::string::npos;
         at = text.find("\n" + word, at + 1))
      ++n;
    return n;
  };
  struct Drawing {
    std::string trace;
    std::string png;
    std::string svg;
  };
  const auto draw = [&](const std::string& scene, const std::string& options) {
    const Result run = Wireview("--headless --scene '" + scene + "' " + options + " --png '" +
                                    (dir_ / "d.png").string() + "' --svg '" + (dir_ / "d.svg").string() + "'",
                                "tick 2\n");
    EXPECT_EQ(run.status, 0) << options << ": " << run.err;
    return Drawing{LastFrame(run.out), ReadFile(dir_ / "d.png"), ReadFile(dir_ / "d.svg")};
  };
  const Drawing shown = draw(obj, "--hidden show");
  const Drawing removed = draw(obj, "--hidden remove");
  const Drawing dashed = draw(obj, "--hidden dash");
  const Drawing outline = draw(obj, "--edges outline --hidden remove");
  // About half the bunny faces away: fewer dots and lines, none dashed.
  EXPECT_LT(count(removed.trace, "point "), count(shown.trace, "point ") * 3 / 4);
  EXPECT_GT(count(removed.trace, "point "), count(shown.trace, "point ") / 4);
  EXPECT_LT(count(removed.trace, "line "), count(shown.trace, "line "));
  EXPECT_EQ(count(removed.trace, "dash "), 0U);
  EXPECT_GT(count(dashed.trace, "dash "), 1000U);
  EXPECT_EQ(count(dashed.trace, "point "), count(removed.trace, "point "));
  EXPECT_NE(removed.png, shown.png);
  // The outline: no dot of the mesh, a few hundred lines.
  EXPECT_EQ(count(outline.trace, "point "), 0U);
  EXPECT_LT(count(outline.trace, "line "), count(removed.trace, "line ") / 5);
  // SVG layers only where something is hidden apart.
  EXPECT_EQ(shown.svg.find("<g id=\"visible\""), std::string::npos);
  EXPECT_NE(removed.svg.find("<g id=\"visible\""), std::string::npos);
  EXPECT_NE(dashed.svg.find("<g id=\"hidden\""), std::string::npos);
  EXPECT_NE(dashed.svg.find("stroke-dasharray=\"4 3\""), std::string::npos);
  // Every thread count draws the same.
  for (const char* options : {"--hidden dash --threads 1", "--hidden dash --threads 7"}) {
    const Drawing again = draw(obj, options);
    EXPECT_TRUE(again.trace == dashed.trace && again.png == dashed.png && again.svg == dashed.svg) << options;
  }
  // The native file written from the model keeps its faces and draws the same.
  const fs::path wvs = dir_ / "bunny.wvs";
  const Result written = Wireview("--scene '" + obj + "' --write-scene '" + wvs.string() + "'");
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(ReadFile(wvs).rfind("wireview-scene 4\n", 0), 0U);
  const Drawing native = draw(wvs.string(), "--hidden dash");
  EXPECT_TRUE(native.trace == dashed.trace && native.png == dashed.png)
      << "the native copy draws another frame";
  // The thumbnail removes hidden lines unless told otherwise.
  const auto thumbnail = [&](const std::string& options) {
    const fs::path png = dir_ / "thumb.png";
    const Result run = Wireview(options + " --thumbnail '" + obj + "' '" + png.string() + "' 128");
    EXPECT_EQ(run.status, 0) << options << ": " << run.err;
    return ReadFile(png);
  };
  const std::string plain_thumbnail = thumbnail("");
  EXPECT_EQ(plain_thumbnail, thumbnail("--hidden remove"));
  EXPECT_NE(plain_thumbnail, thumbnail("--hidden show"));
}

}  // namespace
