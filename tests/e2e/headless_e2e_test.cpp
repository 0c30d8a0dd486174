// End-to-end runs of `wireview --headless`: the binary is started on short
// scripts and its trace, messages and exit status are compared with goldens
// written by hand from the viewer's worked examples.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("wireview-e2e-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the binary with `args` through the shell, `script` on standard input.
  Result Wireview(const std::string& args, const std::string& script = "") {
    WriteFile(dir / "stdin", script);
    const std::string command = std::string("'") + WIREVIEW_BINARY + "' " + args + " < '" +
                                (dir / "stdin").string() + "' > '" + (dir / "stdout").string() + "' 2> '" +
                                (dir / "stderr").string() + "'";
    const int raw = std::system(command.c_str());
    Result run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    run.out = ReadFile(dir / "stdout");
    run.err = ReadFile(dir / "stderr");
    return run;
  }

  Result Case(const std::string& name) {
    return Wireview("--headless", ReadFile(fs::path(E2E_CASES) / (name + ".script")));
  }

  static std::string Golden(const std::string& file) { return ReadFile(fs::path(E2E_CASES) / file); }

  fs::path dir;
};

std::size_t CountLines(const std::string& trace, const std::string& line) {
  std::size_t count = 0;
  std::istringstream in(trace);
  for (std::string l; std::getline(in, l);) count += l == line ? 1U : 0U;
  return count;
}

TEST_F(HeadlessTest, GoldenPrefixes) {
  for (const char* name : {"w_tick", "first_tick"}) {
    const Result run = Case(name);
    EXPECT_EQ(run.status, 0) << name;
    EXPECT_EQ(run.err, "") << name;
    const std::string golden = Golden(std::string(name) + ".prefix");
    EXPECT_EQ(run.out.substr(0, golden.size()), golden) << name;
  }
}

TEST_F(HeadlessTest, GoldenExactTraces) {
  const Result run = Case("fov");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Golden("fov.exact"));
}

TEST_F(HeadlessTest, GoldenBlocksAppearWhole) {
  for (const char* name : {"two_ticks", "centre", "dialogs", "back", "ten_w", "ten_w2"}) {
    const Result run = Case(name);
    EXPECT_EQ(run.status, 0) << name;
    EXPECT_EQ(run.err, "") << name;
    const std::string block = Golden(std::string(name) + ".block");
    EXPECT_NE(("\n" + run.out).find("\n" + block), std::string::npos) << name << " lacks:\n" << block;
  }
}

TEST_F(HeadlessTest, EveryCallIsTracedEveryTick) {
  const Result run = Wireview("--headless", "tick\ntick\nlabels off\ntick\n");
  ASSERT_EQ(run.status, 0);
  // Three frames: a dot width per point of the three visible objects, and a
  // line width before each of the ten segments of every edge.
  EXPECT_EQ(CountLines(run.out, "clear"), 3U);
  EXPECT_EQ(CountLines(run.out, "width 3"), 3U * (8 + 64 + 6));
  EXPECT_EQ(CountLines(run.out, "width 1"), 3U * 10 * (8 + 112 + 11));
  EXPECT_EQ(CountLines(run.out, "label LabelX 0"), 3U);
  // With labels off only the five overlay lines are printed.
  const std::string third = run.out.substr(run.out.rfind("clear\n"));
  std::size_t prints = 0;
  std::istringstream in(third);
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
      {"click LabelX 2\ntick\0 1\n"s, "wireview: script line 2: unknown word: tick\0 1\n"s},
  };
  for (const auto& c : cases) {
    const Result run = Wireview("--headless", c.script);
    EXPECT_EQ(run.status, 2) << c.script;
    EXPECT_EQ(run.err, c.message) << c.script;
    EXPECT_EQ(run.out, "label LabelFOV 90\ninput 0 Please enter the X\n") << c.script;
  }
}

TEST_F(HeadlessTest, ScriptAndTraceFiles) {
  WriteFile(dir / "in.txt", "click LabelFOV 30\n");
  const Result run = Wireview("--headless --script '" + (dir / "in.txt").string() + "' --trace '" +
                              (dir / "out.txt").string() + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(dir / "out.txt"),
            "label LabelFOV 90\ninput 90 Please enter the Field of Vision (90)\nlabel LabelFOV 30\n");
}

TEST_F(HeadlessTest, FilesThatCannotBeReadOrWritten) {
  const std::string missing = (dir / "no" / "such").string();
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

TEST_F(HeadlessTest, OptionErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {"--headless --bogus", "wireview: unknown option '--bogus' (try --help)\n"},
      {"--headless --size 0x5",
       "wireview: malformed size '0x5' (expected WxH, each 1 to 16384) (try --help)\n"},
      {"--headless --size 10x",
       "wireview: malformed size '10x' (expected WxH, each 1 to 16384) (try --help)\n"},
      {"--headless --script", "wireview: option --script needs a value (try --help)\n"},
      {"--trace x", "wireview: --script, --trace, --png and --size go with --headless (try --help)\n"},
      {"--headless --threads 0", "wireview: malformed thread count '0' (expected 1 to 256) (try --help)\n"},
      {"--headless --threads 257",
       "wireview: malformed thread count '257' (expected 1 to 256) (try --help)\n"},
      {"--headless --threads -2", "wireview: malformed thread count '-2' (expected 1 to 256) (try --help)\n"},
      {"--headless --threads 4x", "wireview: malformed thread count '4x' (expected 1 to 256) (try --help)\n"},
      {"--headless --threads", "wireview: option --threads needs a value (try --help)\n"},
  };
  for (auto [args, message] : cases) {
    const Result run = Wireview(args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_EQ(run.err, message) << args;
    EXPECT_EQ(run.out, "") << args;
  }
  const Result help = Wireview("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
  const Result version = Wireview("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("wireview ", 0), 0U);
}

// Width and height from a PNG's header chunk.
std::pair<unsigned, unsigned> PngSize(const std::string& png) {
  const auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned>(static_cast<unsigned char>(png[at])) << 24) |
           (static_cast<unsigned>(static_cast<unsigned char>(png[at + 1])) << 16) |
           (static_cast<unsigned>(static_cast<unsigned char>(png[at + 2])) << 8) |
           static_cast<unsigned>(static_cast<unsigned char>(png[at + 3]));
  };
  return {be32(16), be32(20)};
}

TEST_F(HeadlessTest, WritesThePictureAtTheFinalSize) {
  const fs::path png = dir / "out.png";
  const Result run =
      Wireview("--headless --size 320x200 --png '" + png.string() + "'", "tick\nsize 300 150\ntick\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string bytes = ReadFile(png);
  ASSERT_GE(bytes.size(), 24U);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  EXPECT_EQ(PngSize(bytes), (std::pair<unsigned, unsigned>{300, 150}));
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "out.png" || name == "stdin" || name == "stdout" || name == "stderr") << name;
  }
}

// A seeded random script that holds and lets go of every motion key, ticks,
// resizes, changes the field of view and moves the camera.
std::string RandomScript(unsigned seed, int lines) {
  std::mt19937 rng(seed);
  const int keys[] = {37, 38, 39, 40, 16, 32, 65, 68, 83, 87, 188, 190, 13};
  const char* fovs[] = {"90", "60", "120", "1", "179", "45.5", "0", ""};
  std::vector<bool> held(std::size(keys), false);
  std::string script;
  for (int i = 0; i < lines; ++i) {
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
      script += "click LabelZ " + std::to_string(static_cast<int>(rng() % 9) - 6) + "\n";
    } else {
      script += "labels "s + (rng() % 2 == 0 ? "on" : "off") + "\n";
    }
  }
  return script;
}

TEST_F(HeadlessTest, EveryThreadCountGivesTheSameTraceAndPicture) {
  for (const unsigned seed : {1U, 2U}) {
    WriteFile(dir / "script.txt", RandomScript(seed, 150));
    std::string reference_trace;
    std::string reference_png;
    for (const char* threads : {"1", "3", "256"}) {
      const fs::path png = dir / (std::string("out-") + threads + ".png");
      const Result run = Wireview("--headless --threads " + std::string(threads) + " --script '" +
                                  (dir / "script.txt").string() + "' --png '" + png.string() + "'");
      ASSERT_EQ(run.status, 0) << threads << ": " << run.err;
      EXPECT_EQ(run.err, "") << threads;
      if (reference_trace.empty()) {
        reference_trace = run.out;
        reference_png = ReadFile(png);
        ASSERT_FALSE(reference_png.empty());
        continue;
      }
      EXPECT_TRUE(run.out == reference_trace) << "seed " << seed << ", " << threads << " threads";
      EXPECT_TRUE(ReadFile(png) == reference_png) << "seed " << seed << ", " << threads << " threads";
    }
  }
}

TEST_F(HeadlessTest, AReaderThatStopsEarlyEndsTheRunQuietly) {
  WriteFile(dir / "in.txt", "keydown 87\ntick 1000\n");
  const std::string command = std::string("'") + WIREVIEW_BINARY + "' --headless --script '" +
                              (dir / "in.txt").string() + "' 2> '" + (dir / "stderr").string() +
                              "' | head -n 5 > /dev/null; exit ${PIPESTATUS[0]}";
  WriteFile(dir / "pipe.sh", command + "\n");
  const int raw = std::system(("bash '" + (dir / "pipe.sh").string() + "'").c_str());
  EXPECT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  EXPECT_EQ(ReadFile(dir / "stderr"), "");
}

}  // namespace
