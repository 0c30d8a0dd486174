// End-to-end runs of `wireview --output`: the start view in one frame, as a
// PNG, as SVG or on standard output; what it leaves when it cannot be made;
// and many at once into one folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

using test_support::ReadFile;
using test_support::Result;
using test_support::WriteFile;

class OutputTest : public test_support::ScratchTest {
 protected:
  OutputTest() : ScratchTest("wireview-output-") {}

  Result Wireview(const std::string& args, const std::string& script = "") {
    return test_support::Run(dir_, WIREVIEW_BINARY, args, script);
  }
  Result Shell(const std::string& line) { return test_support::Shell(dir_, WIREVIEW_BINARY, line); }

  // The headless run's picture of `scene` after two ticks, with the
  // thumbnail's and --output's default of hidden lines removed.
  std::string TwoTicks(const std::string& scene, const std::string& options, const std::string& picture) {
    const fs::path file = dir_ / ("two-ticks" + fs::path(picture).extension().string());
    const Result run = Wireview("--headless --hidden remove " + options + " " + scene +
                                    " --trace /dev/null " + picture + " '" + file.string() + "'",
                                "tick 2\n");
    EXPECT_EQ(run.status, 0) << options << ": " << run.err;
    std::string bytes = ReadFile(file);
    fs::remove(file);
    return bytes;
  }
};

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// --output draws the picture two ticks of the headless run draw, bit for bit,
// in one frame: as a PNG, as SVG for a name ending in .svg, and as a PNG on
// standard output for '-'; of a model given bare or by --scene, and of the
// built-in scene.
TEST_F(OutputTest, TheStartViewIsThePictureOfTwoTicks) {
  struct Case {
    std::string scene;  // as the command line gives it
    std::string options;
  };
  const Case cases[] = {
      {Quoted(BUNNY_OBJ), ""},
      {"--scene " + Quoted(BUNNY_OBJ), "--edges outline --size 300x200"},
      {Quoted(BUNNY_WVS), "--hidden dash --threads 3"},
      {"", ""},  // the built-in scene
  };
  for (const auto& [scene, options] : cases) {
    const std::string png = TwoTicks(scene, options, "--png");
    const std::string svg = TwoTicks(scene, options, "--svg");
    ASSERT_GT(png.size(), 1000U) << scene << options;
    for (const char* name : {"m.png", "m.svg", "M.SVG"}) {
      const fs::path file = dir_ / name;
      const Result run = Wireview(options + " --output " + Quoted(file.string()) + " " + scene);
      EXPECT_EQ(run.status, 0) << scene << options << name << ": " << run.err;
      EXPECT_EQ(run.err, "") << scene << options << name;
      EXPECT_EQ(run.out, "") << scene << options << name;
      const bool is_svg = std::string(name) != "m.png";
      EXPECT_TRUE(ReadFile(file) == (is_svg ? svg : png)) << scene << " " << options << " " << name;
      fs::remove(file);
    }
    const Result out = Wireview(options + " --output - " + scene);
    EXPECT_EQ(out.status, 0) << scene << options << ": " << out.err;
    EXPECT_TRUE(out.out == png) << scene << " " << options << " on standard output";
  }
  // A name of standard output is standard output too.
  const Result named = Wireview("--output /dev/stdout " + Quoted(BUNNY_OBJ));
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_TRUE(named.out == TwoTicks(Quoted(BUNNY_OBJ), "", "--png"));
  // A reader that stops early has what it wanted: a quiet end, status 0.
  for (const char* output : {"-", "/dev/stdout"}) {
    const Result cut = Shell("\"$W\" --output " + std::string(output) + " " + Quoted(BUNNY_OBJ) +
                             " | head -c 10 >/dev/null; echo ${PIPESTATUS[0]}");
    EXPECT_EQ(cut.out, "0\n") << output;
    EXPECT_EQ(cut.err, "") << output;
  }
}

// A picture that cannot be made: one line, exit 1 (2 for an output that is
// the model), and the name as it was: a picture already there stays whole,
// and no temporary file is left.
TEST_F(OutputTest, APictureThatCannotBeMadeLeavesTheOutputAsItWas) {
  WriteFile(dir_ / "garbage.ply", "ply\nformat ascii 1.0\nelement vertex 99999999999\nend_header\n");
  WriteFile(dir_ / "empty.obj", "");
  WriteFile(dir_ / "old.png", "old picture");
  WriteFile(dir_ / "old.svg", "old drawing");
  const std::string d = dir_.string();
  struct Case {
    std::string args;
    int status;
    std::string message;  // the start of the one line
  };
  const Case cases[] = {
      {"--output " + d + "/old.png " + d + "/garbage.ply", 1,
       "wireview: " + d + "/garbage.ply: the file is damaged: "},
      {"--output " + d + "/old.svg " + d + "/garbage.ply", 1,
       "wireview: " + d + "/garbage.ply: the file is damaged: "},
      {"--output " + d + "/old.png " + d + "/empty.obj", 1,
       "wireview: " + d + "/empty.obj: the file holds no geometry"},
      {"--output " + d + "/old.png " + d + "/missing.obj", 1, "wireview: " + d + "/missing.obj: "},
      {"--output - " + d + "/missing.obj", 1, "wireview: " + d + "/missing.obj: "},
      // The picture's name is checked before the model is read.
      {"--output " + d + "/no/such/m.png " + d + "/garbage.ply", 1,
       "wireview: cannot write picture " + d + "/no/such/m.png: "},
      {"--output " + d + " " + BUNNY_OBJ, 1, "wireview: cannot write picture " + d + ": Is a directory"},
      {"--output " + d + "/old.png " + d + "/old.png", 2,
       "wireview: --output would replace the model file " + d + "/old.png"},
      {"--output - " + std::string(BUNNY_OBJ) + " >&-", 1,
       "wireview: cannot write picture to standard output: Bad file descriptor"},
  };
  for (const auto& [args, status, message] : cases) {
    const Result run = Shell("\"$W\" " + args);
    EXPECT_EQ(run.status, status) << args;
    EXPECT_EQ(run.err.rfind(message, 0), 0U) << args << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << args << ": " << run.err;
    EXPECT_EQ(run.out, "") << args;
    EXPECT_EQ(ReadFile(dir_ / "old.png"), "old picture") << args;
    EXPECT_EQ(ReadFile(dir_ / "old.svg"), "old drawing") << args;
    EXPECT_EQ(test_support::NamesBesideTheRun(dir_),
              (std::set<std::string>{"empty.obj", "garbage.ply", "old.png", "old.svg"}))
        << args;
  }
}

// Pictures of a whole folder made in parallel, one process a file, all into
// one folder: each is whole and is the picture its model draws alone, and no
// temporary file is left behind.
TEST_F(OutputTest, ManyPicturesAtOnceIntoOneFolderAreEachWholeAndRight) {
  const fs::path models(ASSIMP_MODELS);
  const std::vector<fs::path> files = {
      models / "OBJ" / "spider.obj",   models / "OBJ" / "box.obj",
      models / "OBJ" / "WusonOBJ.obj", models / "PLY" / "cube.ply",
      models / "PLY" / "Wuson.ply",    models / "OBJ" / "regr01.obj",
      models / "OBJ" / "testline.obj", models / "OBJ" / "concave_polygon.obj",
  };
  for (const fs::path& file : files) {
    if (!fs::exists(file)) GTEST_SKIP() << file << " is missing (Debian's assimp-testmodels)";
  }
  fs::create_directories(dir_ / "alone");
  fs::create_directories(dir_ / "together");
  std::string alone;
  std::string together;
  std::set<std::string> expected;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string name = std::to_string(i) + "-" + files[i].stem().string() + ".png";
    expected.insert(name);
    alone += "\"$W\" --output \"$D/alone/" + name + "\" " + Quoted(files[i].string()) + " || exit 1\n";
    together += "\"$W\" --output \"$D/together/" + name + "\" " + Quoted(files[i].string()) + " &\n";
  }
  ASSERT_EQ(Shell(alone).status, 0);
  // Each process's status, all started before any is waited for.
  std::string wait = "status=0\nfor job in $(jobs -p); do wait $job || status=1; done\nexit $status\n";
  const Result run = Shell(together + wait);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(test_support::NamesBesideTheRun(dir_ / "together"), expected);
  for (const std::string& name : expected) {
    const std::string picture = ReadFile(dir_ / "together" / name);
    EXPECT_GT(picture.size(), 100U) << name;
    EXPECT_TRUE(picture == ReadFile(dir_ / "alone" / name)) << name << " differs from the one made alone";
  }
}

}  // namespace
