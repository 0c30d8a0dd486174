// End-to-end runs of the scene options: --scene, a bare FILE, --write-scene,
// --keep-units, --edges and --crease, on the binary itself.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include "support/scratch.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kData = BUNNY_DATA;
constexpr const char* kBunnyColour = "11156500";  // the palette's first colour

using test_support::ReadFile;
using test_support::Result;
using test_support::WriteFile;

class SceneOptionsTest : public test_support::ScratchTest {
 protected:
  SceneOptionsTest() : ScratchTest("wireview-scene-e2e-") {}

  // Runs the binary with `args` through the shell (after `env`, if given),
  // `script` on standard input.
  Result Wireview(const std::string& args, const std::string& script = "", const std::string& env = "") {
    return test_support::Run(dir, WIREVIEW_BINARY, args, script, env);
  }

  static std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }
};

// The frames of a trace: the lines from one "clear" to the next.
std::vector<std::vector<std::string>> Frames(const std::string& trace) {
  std::vector<std::vector<std::string>> frames;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line == "clear") frames.emplace_back();
    if (!frames.empty()) frames.back().push_back(line);
  }
  return frames;
}

TEST_F(SceneOptionsTest, TheBuiltInSceneWrittenAndReadBackTracesTheSame) {
  const fs::path scene = dir / "builtin.wvs";
  const Result written = Wireview("--write-scene " + Quote(scene));
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "");
  // Every end-to-end case, with labels and the viper's flight.
  int cases = 0;
  for (const auto& entry : fs::directory_iterator(E2E_CASES)) {
    if (entry.path().extension() != ".script") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++cases;
    const std::string script = ReadFile(entry.path()) + "\nkeydown 13\ntick 3\nlabels off\ntick\n";
    const Result builtin = Wireview("--headless", script);
    const Result loaded = Wireview("--headless --scene " + Quote(scene), script);
    EXPECT_EQ(loaded.status, builtin.status);
    EXPECT_EQ(loaded.err, builtin.err);
    EXPECT_TRUE(loaded.out == builtin.out) << "the traces differ";
  }
  EXPECT_GT(cases, 0);
}

TEST_F(SceneOptionsTest, TheBunnyIsWhollyInViewInTheFirstFrame) {
  for (const std::string& args :
       {"--headless --scene " + Quote(kData / "bunny.obj"), "--headless " + Quote(kData / "bunny.off")}) {
    SCOPED_TRACE(args);
    const Result run = Wireview(args, "tick 2\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto frames = Frames(run.out);
    ASSERT_EQ(frames.size(), 2U);
    for (const auto& frame : frames) {
      std::size_t dots = 0;
      for (const std::string& line : frame) {
        if (line.rfind("point ", 0) == 0 && line.substr(line.rfind(' ') + 1) == kBunnyColour) ++dots;
      }
      EXPECT_EQ(dots, 1839U);
    }
  }
}

TEST_F(SceneOptionsTest, TheCheckedInNativeBunnyIsWhatWriteSceneMakes) {
  const Result run = Wireview("--write-scene - " + Quote(kData / "bunny.obj"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out == ReadFile(kData / "bunny.wvs")) << "tests/data/bunny.wvs is stale";

  // Read back, it draws the very trace the model does.
  const Result from_model = Wireview("--headless " + Quote(kData / "bunny.obj"), "keydown 87\ntick 2\n");
  const Result from_native = Wireview("--headless " + Quote(kData / "bunny.wvs"), "keydown 87\ntick 2\n");
  EXPECT_EQ(from_native.status, 0);
  EXPECT_TRUE(from_model.out == from_native.out);
}

TEST_F(SceneOptionsTest, ImportOptionsChangeWhatIsWritten) {
  const std::string bunny = Quote(kData / "bunny.obj");
  const auto links = [](const std::string& text) {
    std::size_t n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) n += line.rfind("link ", 0) == 0 ? 1U : 0U;
    return n;
  };
  EXPECT_EQ(links(Wireview("--write-scene - " + bunny).out), 5511U);
  EXPECT_EQ(links(Wireview("--edges feature --write-scene - " + bunny).out), 357U);
  const std::size_t sharper = links(Wireview("--edges feature --crease 60 --write-scene - " + bunny).out);
  EXPECT_LT(sharper, 357U);
  EXPECT_GT(sharper, 0U);
  // The file's own coordinates: the first vertex of bunny.obj.
  const Result kept = Wireview("--keep-units --write-scene - " + bunny);
  EXPECT_NE(kept.out.find("\nobject 0 \"defaultobject\" visible 0 0 0\n"), std::string::npos);
  EXPECT_NE(kept.out.find("\npoint 1.301895 0.122622 2.550061 "), std::string::npos);
}

TEST_F(SceneOptionsTest, WriteSceneNeedsNoDisplay) {
  const fs::path out = dir / "out.wvs";
  WriteFile(out, "old");
  const Result run =
      Wireview("--write-scene " + Quote(out), "", "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(out).rfind("wireview-scene 1\n", 0), 0U);
  // Nothing but the scene is left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out.wvs", "stderr", "stdin", "stdout"}));
}

TEST_F(SceneOptionsTest, ASceneThatCannotBeOpenedIsOneLineAndStatusOne) {
  const fs::path garbage = dir / "garbage.stl";
  WriteFile(garbage, std::string(1000, '\x01'));
  const fs::path bad_native = dir / "bad.wvs";
  WriteFile(bad_native, "wireview-scene 1\n# a comment\npoints 3\n");
  struct Case {
    std::string args;
    std::string message;  // the start of the one line
  };
  const Case cases[] = {
      {"--headless --scene " + Quote(garbage), "wireview: " + garbage.string() + ": "},
      {"--headless " + Quote(dir / "missing.obj"),
       "wireview: " + (dir / "missing.obj").string() + ": cannot open: No such file or directory\n"},
      {"--headless --scene " + Quote(bad_native), "wireview: " + bad_native.string() + ":3: "},
      {"--write-scene - " + Quote(garbage), "wireview: " + garbage.string() + ": "},
      {"--write-scene " + Quote(dir / "no" / "such" / "dir.wvs"),
       "wireview: cannot write " + (dir / "no" / "such" / "dir.wvs").string() + ": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result run = Wireview(c.args, "tick\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST_F(SceneOptionsTest, MalformedSceneOptionsAreUsageErrors) {
  const fs::path model = dir / "model.obj";
  fs::copy_file(kData / "bunny.obj", model);
  const char* cases[] = {"--edges sideways", "--crease 181", "--crease -1", "--crease 30deg",
                         "--crease nan",     "--crease",     "--scene",     "a.obj b.obj"};
  for (const char* args : cases) {
    SCOPED_TRACE(args);
    const Result run = Wireview(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("wireview: ", 0), 0U) << run.err;
  }
  // A scene file is never replaced by its own native form.
  const Result same = Wireview("--scene " + Quote(model) + " --write-scene " + Quote(model));
  EXPECT_EQ(same.status, 2);
  EXPECT_TRUE(ReadFile(model) == ReadFile(kData / "bunny.obj"));

  const Result help = Wireview("--help");
  EXPECT_NE(help.out.find("--write-scene OUT"), std::string::npos);
  EXPECT_NE(help.out.find("--crease DEG"), std::string::npos);
  EXPECT_EQ(help.out.find("--import-child"), std::string::npos);
}

}  // namespace
