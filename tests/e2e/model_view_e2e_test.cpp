// End-to-end runs of how a model is first seen: its proportions, the
// standard views and the pace it is flown at, through `wireview --headless`.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

using test_support::Result;
using test_support::WriteFile;

// The dots of the last frame of a trace, and its overlay's lines.
struct Frame {
  std::vector<std::pair<int, int>> dots;
  std::string l;  // the look vector as printed: "l=..."
};

Frame LastFrame(const std::string& trace) {
  std::istringstream in(test_support::LastFrame(trace));
  Frame frame;
  for (std::string line; std::getline(in, line);) {
    int x = 0;
    int y = 0;
    if (std::sscanf(line.c_str(), "point %d %d", &x, &y) == 2) frame.dots.emplace_back(x, y);
    if (line.rfind("print l=", 0) == 0) frame.l = line.substr(6);
  }
  return frame;
}

// The last value a status label showed.
double LastLabel(const std::string& trace, const std::string& label) {
  const std::string key = "label " + label + " ";
  const std::size_t at = trace.rfind(key);
  if (at == std::string::npos) return std::nan("");
  return std::stod(trace.substr(at + key.size()));
}

struct Extent {
  int width = 0;
  int height = 0;
  double mean_x = 0.0;
  double mean_y = 0.0;
};

Extent ExtentOf(const Frame& frame) {
  int low_x = 1 << 30;
  int high_x = -(1 << 30);
  int low_y = 1 << 30;
  int high_y = -(1 << 30);
  Extent extent;
  for (const auto& [x, y] : frame.dots) {
    low_x = std::min(low_x, x);
    high_x = std::max(high_x, x);
    low_y = std::min(low_y, y);
    high_y = std::max(high_y, y);
    extent.mean_x += x;
    extent.mean_y += y;
  }
  extent.width = high_x - low_x;
  extent.height = high_y - low_y;
  extent.mean_x /= static_cast<double>(frame.dots.size());
  extent.mean_y /= static_cast<double>(frame.dots.size());
  return extent;
}

class ModelViewTest : public test_support::ScratchTest {
 protected:
  ModelViewTest() : ScratchTest("wireview-view-") {}

  Result Wireview(const std::string& args, const std::string& script) {
    return test_support::Run(dir_, WIREVIEW_BINARY, args, script);
  }

  // A model file of `text` in the test's folder, by its quoted path.
  std::string Model(const std::string& name, const std::string& text) {
    WriteFile(dir_ / name, text);
    return "'" + (dir_ / name).string() + "'";
  }
};

// A 2 × 2 square facing the camera: under true proportions it is square
// within a pixel at every size of picture; under fill it is stretched by the
// picture's shape, its sides in the proportions of the picture's. Either way
// the fit at load stands back by the aspect's extent up, so that the square
// is in view and fills a good part of it, also in a picture far higher than
// wide.
TEST_F(ModelViewTest, ASquareIsSquareWithTrueProportionsAndStretchedWithFill) {
  const std::string square = Model("square.obj", "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3 4\n");
  for (const auto& [width, height] : {std::pair{556, 452}, std::pair{800, 400}, std::pair{256, 208},
                                      std::pair{300, 600}, std::pair{100, 1210}}) {
    const std::string size = " --size " + std::to_string(width) + "x" + std::to_string(height);
    SCOPED_TRACE(size);
    const Result fitted = Wireview("--headless" + size + " " + square, "tick 2\n");
    ASSERT_EQ(fitted.status, 0) << fitted.err;
    const Extent seen = ExtentOf(LastFrame(fitted.out));
    ASSERT_EQ(LastFrame(fitted.out).dots.size(), 4U);
    EXPECT_LE(std::abs(seen.width - seen.height), 1) << seen.width << " x " << seen.height;
    // Fitted into the picture: the square fills a good part of its smaller
    // side, and never more than all of it.
    EXPECT_LT(seen.height, height);
    EXPECT_LT(seen.width, width);
    EXPECT_GT(seen.width, std::min(width, height) / 3);

    const Result filled = Wireview("--headless --aspect fill" + size + " " + square, "tick 2\n");
    ASSERT_EQ(filled.status, 0) << filled.err;
    const Extent stretched = ExtentOf(LastFrame(filled.out));
    // The same angles across and up, over the width and over the height.
    EXPECT_NEAR(static_cast<double>(stretched.width) / width, static_cast<double>(stretched.height) / height,
                2.0 / std::min(width, height))
        << stretched.width << " x " << stretched.height;
    EXPECT_GT(stretched.height, height / 3);
    EXPECT_LT(stretched.height, height);
  }
}

// Each view looks at the centre of the scene's box along the model's own
// axes, from where the fit puts it: every dot of a cube placed away from the
// origin is on the picture, around its middle; the script's word and the
// option give the same frame.
TEST_F(ModelViewTest, EachViewLooksAtTheCentreAlongTheModelsAxes) {
  std::string obj;
  for (int i = 0; i < 8; ++i) {
    obj += "v " + std::to_string(5 + ((i & 1) != 0 ? 1 : -1)) + " " +
           std::to_string(-3 + ((i & 2) != 0 ? 1 : -1)) + " " + std::to_string(7 + ((i & 4) != 0 ? 1 : -1)) +
           "\n";
  }
  obj += "f 1 2 4 3\nf 5 6 8 7\nf 1 2 6 5\nf 3 4 8 7\nf 1 3 7 5\nf 2 4 8 6\n";
  const std::string cube = Model("cube.obj", obj);
  // The file's +z is the front, towards the start camera: the world's -z.
  const std::pair<const char*, const char*> views[] = {
      {"front", "l=k"},
      {"back", "l=-k"},
      {"left", "l=i"},
      {"right", "l=-i"},
      {"top", "l=-j + 0.017k"},
      {"bottom", "l=j + 0.017k"},
      {"iso", "l=-0.577i - 0.577j + 0.577k"},
  };
  for (const auto& [view, look] : views) {
    SCOPED_TRACE(view);
    const Result by_word =
        Wireview("--headless --keep-units " + cube, std::string("view ") + view + "\ntick 2\n");
    ASSERT_EQ(by_word.status, 0) << by_word.err;
    const Frame frame = LastFrame(by_word.out);
    EXPECT_EQ(frame.l, look);
    ASSERT_EQ(frame.dots.size(), 8U);
    for (const auto& [x, y] : frame.dots) {
      EXPECT_TRUE(x >= 0 && x < 556 && y >= 0 && y < 452) << x << ", " << y;
    }
    const Extent extent = ExtentOf(frame);
    EXPECT_NEAR(extent.mean_x, 556 / 2.0, 3.0);
    EXPECT_NEAR(extent.mean_y, 452 / 2.0, 3.0);

    const Result by_option =
        Wireview("--headless --keep-units --view " + std::string(view) + " " + cube, "tick 2\n");
    ASSERT_EQ(by_option.status, 0) << by_option.err;
    EXPECT_TRUE(LastFrame(by_option.out).dots == frame.dots);
  }
  // A bad view is the script's one-line error, and the option's.
  const Result bad = Wireview("--headless " + cube, "view sideways\n");
  EXPECT_NE(bad.err.find("expected front, back, left, right, top, bottom or iso"), std::string::npos)
      << bad.err;
  const Result bad_option = Wireview("--headless --view sideways " + cube, "");
  EXPECT_EQ(bad_option.status, 2);
  EXPECT_NE(bad_option.err.find("malformed view 'sideways'"), std::string::npos) << bad_option.err;
}

// The number of lines in the last frame of a trace.
std::size_t LinesOf(const std::string& trace) {
  std::istringstream in(test_support::LastFrame(trace));
  std::size_t lines = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("line ", 0) == 0) ++lines;
  }
  return lines;
}

// An imported model draws its edges with the segments they need, and its
// native file says so; --segments chooses over the scene's own, the
// built-in scene's ten included.
TEST_F(ModelViewTest, AModelsEdgesHaveTheSegmentsTheyNeed) {
  const std::string bunny = "'" + std::string(BUNNY_OBJ) + "'";
  const Result adaptive = Wireview("--headless " + bunny, "tick 2\n");
  const Result fixed = Wireview("--headless --segments fixed " + bunny, "tick 2\n");
  ASSERT_EQ(adaptive.status, 0) << adaptive.err;
  ASSERT_EQ(fixed.status, 0) << fixed.err;
  // Ten lines an edge (the bunny's 5,511) fixed; far fewer adaptive.
  EXPECT_EQ(LinesOf(fixed.out), 55110U);
  EXPECT_LT(LinesOf(adaptive.out), 55110U / 3);
  EXPECT_GE(LinesOf(adaptive.out), 5511U);

  const std::string wvs = (dir_ / "bunny.wvs").string();
  ASSERT_EQ(Wireview("--write-scene '" + wvs + "' " + bunny, "").status, 0);
  EXPECT_NE(test_support::ReadFile(wvs).find("\nstyle aspect true segments adaptive\n"), std::string::npos);
  ASSERT_EQ(Wireview("--segments fixed --write-scene '" + wvs + "' " + bunny, "").status, 0);
  EXPECT_NE(test_support::ReadFile(wvs).find("\nstyle aspect true segments fixed\n"), std::string::npos);
  EXPECT_TRUE(Wireview("--headless '" + wvs + "'", "tick 2\n").out == fixed.out);

  const Result builtin = Wireview("--headless", "tick 2\n");
  const Result builtin_adaptive = Wireview("--headless --segments adaptive", "tick 2\n");
  EXPECT_TRUE(Wireview("--headless --segments fixed", "tick 2\n").out == builtin.out);
  EXPECT_LT(LinesOf(builtin_adaptive.out), LinesOf(builtin.out));
}

// Holding W for a second (100 ticks) flies a quarter of an imported model's
// largest side, in whatever units the file has; a native scene keeps the
// step of 0.1 a tick.
TEST_F(ModelViewTest, AModelIsFlownAtItsOwnPace) {
  const std::string box = "v 0 0 0\nv 40 0 0\nv 40 10 0\nv 0 10 5\nf 1 2 3 4\n";
  const std::string fly = "keydown 87\ntick 100\nkeyup 87\ntick\n";
  const Result kept = Wireview("--headless --keep-units " + Model("box.obj", box), fly);
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_NEAR(LastLabel(kept.out, "LabelZ"), 40.0 / 4.0, 0.02);
  // Fitted, the model's largest side is the fit's.
  const Result fitted = Wireview("--headless " + Model("box2.obj", box), "tick\n" + fly);
  ASSERT_EQ(fitted.status, 0) << fitted.err;
  const double start = LastLabel(Wireview("--headless " + Model("box3.obj", box), "tick\n").out, "LabelZ");
  EXPECT_NEAR(LastLabel(fitted.out, "LabelZ") - start, 2.0 / 4.0, 0.02);

  const Result written = Wireview(
      "--keep-units --write-scene '" + (dir_ / "box.wvs").string() + "' " + Model("box4.obj", box), "");
  ASSERT_EQ(written.status, 0) << written.err;
  const Result native = Wireview("--headless '" + (dir_ / "box.wvs").string() + "'", fly);
  ASSERT_EQ(native.status, 0) << native.err;
  EXPECT_NEAR(LastLabel(native.out, "LabelZ"), 10.0, 0.02);
}

}  // namespace
