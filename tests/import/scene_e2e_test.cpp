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
    return test_support::Run(dir_, WIREVIEW_BINARY, args, script, env);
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
  const fs::path scene = dir_ / "builtin.wvs";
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

  // Read back, it draws the very trace the model does, with its proportions,
  // from any view. (Flying is another matter: a model is flown at its own
  // pace, a native file at the start-up step.)
  const std::string script = "tick\norbit 40 -30\ntick\nview iso\ntick\n";
  const Result from_model = Wireview("--headless " + Quote(kData / "bunny.obj"), script);
  const Result from_native = Wireview("--headless " + Quote(kData / "bunny.wvs"), script);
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
  // Every edge is kept whatever the edge mode and the crease angle, which
  // are the drawing's.
  EXPECT_EQ(links(Wireview("--write-scene - " + bunny).out), 5511U);
  for (const char* edges : {"--edges feature", "--edges feature --crease 60", "--edges outline"}) {
    SCOPED_TRACE(edges);
    const Result run = Wireview(std::string(edges) + " --write-scene - " + bunny);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(links(run.out), 5511U);
  }
  // The file's own coordinates, turned into the viewer's axes: the first
  // vertex of bunny.obj, (1.301895, 0.122622, 2.550061).
  const Result kept = Wireview("--keep-units --write-scene - " + bunny);
  EXPECT_NE(kept.out.find("\nobject 0 \"defaultobject\" visible 0 0 0\n"), std::string::npos);
  EXPECT_NE(kept.out.find("\npoint 1.301895 0.122622 -2.550061 "), std::string::npos);
}

// The point records of a written scene, in order.
std::vector<std::string> PointLines(const std::string& text) {
  std::vector<std::string> points;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("point ", 0) == 0) points.push_back(line);
  }
  return points;
}

// A model keeps its handedness: a file's (x, y, z) is the viewer's
// (x, y, -z) with +y up, (x, z, y) with +z up, so that its front faces the
// start camera and it is not mirrored.
TEST_F(SceneOptionsTest, AModelKeepsItsHandednessAndStandsUpright) {
  const fs::path shape = dir_ / "shape.obj";
  WriteFile(shape, "v 1 2 3\nv 4 5 6\nv 7 8 -9\nf 1 2 3\n");
  const std::string colour = " 11156500 \"\"";
  const Result y_up = Wireview("--keep-units --write-scene - " + Quote(shape));
  ASSERT_EQ(y_up.status, 0) << y_up.err;
  EXPECT_EQ(PointLines(y_up.out), (std::vector<std::string>{"point 1 2 -3" + colour, "point 4 5 -6" + colour,
                                                            "point 7 8 9" + colour}));
  EXPECT_EQ(PointLines(Wireview("--up +y --keep-units --write-scene - " + Quote(shape)).out),
            PointLines(y_up.out));
  // Each axis the file names stands up; the other two keep a right-handed
  // turn (README, "Axes"). The triangle's coordinates all differ, so each
  // line shows where every one went.
  struct Turn {
    const char* up;
    std::vector<std::string> points;
  };
  const Turn turns[] = {
      {"+z", {"point 1 3 2", "point 4 6 5", "point 7 -9 8"}},
      {"Z", {"point 1 3 2", "point 4 6 5", "point 7 -9 8"}},
      {"-z", {"point 1 -3 -2", "point 4 -6 -5", "point 7 9 -8"}},
      {"-y", {"point 1 -2 3", "point 4 -5 6", "point 7 -8 -9"}},
      {"+x", {"point -2 1 -3", "point -5 4 -6", "point -8 7 9"}},
      {"x", {"point -2 1 -3", "point -5 4 -6", "point -8 7 9"}},
      {"-X", {"point 2 -1 -3", "point 5 -4 -6", "point 8 -7 9"}},
  };
  for (const Turn& turn : turns) {
    SCOPED_TRACE(turn.up);
    const Result run =
        Wireview(std::string("--up ") + turn.up + " --keep-units --write-scene - " + Quote(shape));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected;
    for (const std::string& point : turn.points) expected.push_back(point + colour);
    EXPECT_EQ(PointLines(run.out), expected);
  }
  const Result bad = Wireview("--up w --keep-units --write-scene - " + Quote(shape));
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("malformed up axis 'w' (expected +x, -x, +y, -y, +z or -z)"), std::string::npos)
      << bad.err;
}

// Where a format declares its up axis (COLLADA's up_axis, FBX's UpAxis), a
// file stands up by itself; --up overrides it. The bunny written as COLLADA
// and FBX by the import library's own tool, its axis then declared as +z.
TEST_F(SceneOptionsTest, AFileDeclaringItsUpAxisStandsUpByItself) {
  const std::string bunny = Quote(kData / "bunny.obj");
  const auto points = [&](const std::string& args) {
    const Result run = Wireview("--keep-units --write-scene - " + args);
    EXPECT_EQ(run.status, 0) << args << ": " << run.err;
    return PointLines(run.out);
  };
  const std::vector<std::string> y_up = points(bunny);
  const std::vector<std::string> z_up = points("--up +z " + bunny);
  ASSERT_EQ(y_up.size(), 1839U);
  ASSERT_NE(y_up, z_up);
  struct Declared {
    const char* file;
    std::string y_line;
    std::string z_line;
  };
  const Declared formats[] = {
      {"bunny-collada.dae", "<up_axis>Y_UP</up_axis>", "<up_axis>Z_UP</up_axis>"},
      {"bunny-fbxa.fbx", "P: \"UpAxis\", \"int\", \"Integer\", \"\", 1",
       "P: \"UpAxis\", \"int\", \"Integer\", \"\", 2"},
  };
  for (const Declared& format : formats) {
    SCOPED_TRACE(format.file);
    const fs::path source = fs::path(BUNNY_FORMATS) / format.file;
    std::string text = ReadFile(source);
    const std::size_t at = text.find(format.y_line);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(points(Quote(source)), y_up);
    text.replace(at, format.y_line.size(), format.z_line);
    const fs::path declared = dir_ / format.file;
    WriteFile(declared, text);
    EXPECT_EQ(points(Quote(declared)), z_up);
    EXPECT_EQ(points("--up +y " + Quote(declared)), y_up);
    EXPECT_EQ(points("--up +z " + Quote(source)), z_up);
  }
  // A 3DS file is z-up by its format, and the library's reader turns it to
  // +y itself; --up names the axis of the file as it is, undoing that turn.
  // The library's own writer puts the OBJ's y-up coordinates into the 3DS
  // file as they are, so only --up +y stands this one as the OBJ does.
  const std::string three_ds = Quote(fs::path(BUNNY_FORMATS) / "bunny-3ds.3ds");
  EXPECT_EQ(points("--up +y " + three_ds), y_up);
  EXPECT_EQ(points("--up +z " + three_ds), points(three_ds));
  EXPECT_NE(points(three_ds), y_up);
}

// Enter flies the viper of the built-in scene and of a native file that
// names it; an imported model, or a scene file that names no flying object,
// has nothing that flies, whatever sits in its fourth slot.
TEST_F(SceneOptionsTest, EnterFliesOnlyTheObjectTheSceneNames) {
  // Five parts of 25,000 points each, strips of triangles: four objects.
  std::string cloud;
  for (int part = 0; part < 5; ++part) {
    cloud += "o part" + std::to_string(part) + "\n";
    for (int i = 0; i < 25000; ++i) {
      cloud +=
          "v " + std::to_string(part) + " " + std::to_string(i % 157) + " " + std::to_string(i / 157) + "\n";
    }
    for (int i = 1; i + 2 <= 25000; i += 3) {
      const int at = part * 25000 + i;
      cloud += "f " + std::to_string(at) + " " + std::to_string(at + 1) + " " + std::to_string(at + 2) + "\n";
    }
  }
  const fs::path parts = dir_ / "parts.obj";
  WriteFile(parts, cloud);
  // The built-in scene, as a version 1 file: no flight record.
  std::string old = Wireview("--write-scene -").out;
  ASSERT_EQ(old.rfind("wireview-scene 2\n", 0), 0U);
  const std::size_t flight = old.find("flight 3\n");
  ASSERT_NE(flight, std::string::npos);
  old.erase(flight, 9);
  old.replace(0, 16, "wireview-scene 1");
  const fs::path unflown = dir_ / "unflown.wvs";
  WriteFile(unflown, old);

  // From three units back, where the viper is in view.
  const std::string still = "click LabelZ -3\ntick 4\n";
  const std::string flying = "click LabelZ -3\nkeydown 13\ntick 4\n";
  for (const fs::path& scene : {parts, unflown}) {
    SCOPED_TRACE(scene.filename().string());
    const Result run = Wireview("--headless --scene " + Quote(scene), flying);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == Wireview("--headless --scene " + Quote(scene), still).out) << "something flew";
  }
  const Result builtin = Wireview("--headless", flying);
  EXPECT_FALSE(builtin.out == Wireview("--headless", still).out);
}

// A point cloud with samples a scanner could not take loads without them,
// with one line saying so.
TEST_F(SceneOptionsTest, APointCloudWithMissingSamplesWarnsOnce) {
  const fs::path scan = dir_ / "scan.ply";
  WriteFile(scan,
            "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
            "end_header\n0 0 0\nnan 1 1\n1 0 0\n0 nan 1\n");
  const Result run = Wireview("--keep-units --write-scene - " + Quote(scan));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "wireview: " + scan.string() + ": left out 2 points that are not finite numbers\n");
  EXPECT_EQ(PointLines(run.out).size(), 2U);
}

// The import child of the shipped binary takes no orders to misbehave: the
// tests' stand-in (misbehaving_child.cpp) is a program of its own.
TEST_F(SceneOptionsTest, TheShippedChildHasNoTestHooks) {
  for (const char* fault : {"crash", "hang", "garbage"}) {
    SCOPED_TRACE(fault);
    const Result run = Wireview("--write-scene - " + Quote(kData / "bunny.obj"), "",
                                std::string("env WIREVIEW_TEST_IMPORT_CHILD=") + fault);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == ReadFile(kData / "bunny.wvs"));
  }
}

TEST_F(SceneOptionsTest, WriteSceneNeedsNoDisplay) {
  const fs::path out = dir_ / "out.wvs";
  WriteFile(out, "old");
  const Result run =
      Wireview("--write-scene " + Quote(out), "", "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(out).rfind("wireview-scene 2\n", 0), 0U);
  // Nothing but the scene is left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out.wvs", "stderr", "stdin", "stdout"}));
}

TEST_F(SceneOptionsTest, ASceneThatCannotBeOpenedIsOneLineAndStatusOne) {
  const fs::path garbage = dir_ / "garbage.stl";
  WriteFile(garbage, std::string(1000, '\x01'));
  const fs::path bidi = dir_ / "garbage\u202Egpj.stl";
  fs::copy_file(garbage, bidi);
  const fs::path bad_native = dir_ / "bad.wvs";
  WriteFile(bad_native, "wireview-scene 1\n# a comment\npoints 3\n");
  struct Case {
    std::string args;
    std::string message;  // the start of the one line
  };
  const Case cases[] = {
      {"--headless --scene " + Quote(garbage), "wireview: " + garbage.string() + ": "},
      {"--headless " + Quote(dir_ / "missing.obj"),
       "wireview: " + (dir_ / "missing.obj").string() + ": cannot open: No such file or directory\n"},
      {"--headless --scene " + Quote(bad_native), "wireview: " + bad_native.string() + ":3: "},
      {"--write-scene - " + Quote(garbage), "wireview: " + garbage.string() + ": "},
      {"--write-scene " + Quote(dir_ / "no" / "such" / "dir.wvs"),
       "wireview: cannot write " + (dir_ / "no" / "such" / "dir.wvs").string() + ": "},
      // A name's control characters reach the terminal as escapes.
      {"--headless " + Quote(dir_ / "x\x1b[2J\x1b]0;pwned\a\n.obj"),
       "wireview: " + dir_.string() +
           "/x\\x1B[2J\\x1B]0;pwned\\x07\\x0A.obj: cannot open: No such file or directory\n"},
      {"--headless " + Quote(bidi), "wireview: " + dir_.string() + "/garbage\\xE2\\x80\\xAEgpj.stl: "},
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
  const fs::path model = dir_ / "model.obj";
  fs::copy_file(kData / "bunny.obj", model);
  const char* cases[] = {"--edges sideways", "--crease 181", "--crease -1", "--crease 30deg", "--crease nan",
                         "--crease",         "--scene",      "a.obj b.obj", "--up w",         "--up ++y"};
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
