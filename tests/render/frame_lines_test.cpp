// The frame with a line drawing: the edge mode's choice of edges and dots and
// the parts of edges that faces hide, in the sequential and the parallel
// frame alike.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../support/recording_surface.hpp"
#include "render/frame.hpp"
#include "render/frame_lines.hpp"
#include "render/parallel_frame.hpp"
#include "scene/scene.hpp"

namespace wireview {
namespace {

using testing::RecordingSurface;

constexpr Colour kBlue = RGB(20, 60, 170);

// A torus of `around` × `across` quads, each split into two faces, every quad
// side a link.
void AddFacedTorus(SceneTable& objects, int slot, int around, int across, Vector pos) {
  AllocPoints(objects, slot, around * across - 1);
  const double pi = std::acos(-1.0);
  for (int i = 0; i < around; ++i) {
    for (int j = 0; j < across; ++j) {
      const double a = 2 * pi * i / around;
      const double b = 2 * pi * j / across;
      SetPoint(objects, slot, i * across + j, static_cast<float>((1.0 + 0.4 * std::cos(b)) * std::cos(a)),
               static_cast<float>(0.4 * std::sin(b)),
               static_cast<float>((1.0 + 0.4 * std::cos(b)) * std::sin(a)), kBlue,
               "p" + std::to_string(i * across + j));
    }
  }
  for (int i = 0; i < around; ++i) {
    for (int j = 0; j < across; ++j) {
      const int p = i * across + j;
      const int q = ((i + 1) % around) * across + j;
      const int pr = i * across + (j + 1) % across;
      const int qr = ((i + 1) % around) * across + (j + 1) % across;
      LinkPoints(objects, slot, p, q);
      LinkPoints(objects, slot, p, pr);
      AddFace(objects, slot, p, q, qr);
      AddFace(objects, slot, p, qr, pr);
    }
  }
  objects[static_cast<std::size_t>(slot)].Visible = true;
  objects[static_cast<std::size_t>(slot)].Pos = pos;
}

// A square of side 2 facing the start camera at depth z, as two faces, its
// four sides links, its corners labelled.
void AddSquare(SceneTable& objects, int slot, double z, double size = 1.0) {
  AllocPoints(objects, slot, 3);
  const float s = static_cast<float>(size);
  SetPoint(objects, slot, 0, -s, -s, 0, kBlue, "a");
  SetPoint(objects, slot, 1, s, -s, 0, kBlue, "b");
  SetPoint(objects, slot, 2, s, s, 0, kBlue, "c");
  SetPoint(objects, slot, 3, -s, s, 0, kBlue, "d");
  for (int i = 0; i < 4; ++i) LinkPoints(objects, slot, i, (i + 1) % 4);
  AddFace(objects, slot, 0, 1, 2);
  AddFace(objects, slot, 0, 2, 3);
  objects[static_cast<std::size_t>(slot)].Visible = true;
  objects[static_cast<std::size_t>(slot)].Pos = Vector{0, 0, z};
}

class FrameLinesTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCameraDefaults(camera_); }

  std::vector<std::string> Sequential(const DrawingStyle& style, bool labels = true) {
    RecordingSurface surface;
    CameraState c = camera_;
    SceneLines lines;
    RenderFrame(objects_, c, surface, surface, labels, lines.Prepare(objects_, c, style));
    return surface.calls;
  }

  std::vector<std::string> Parallel(const DrawingStyle& style, int threads, std::size_t block_units,
                                    bool labels = true, std::size_t strip_points = 0) {
    RecordingSurface surface;
    CameraState c = camera_;
    SceneLines lines;
    FrameOptions options;
    options.min_points = 1;
    options.blocking.strip_points = strip_points;
    options.blocking.block_units = block_units;
    ParallelFrame frame(threads, options);
    frame.Render(objects_, c, surface, surface, labels, lines.Prepare(objects_, c, style));
    return surface.calls;
  }

  static std::size_t Count(const std::vector<std::string>& calls, const std::string& prefix) {
    std::size_t n = 0;
    for (const std::string& call : calls)
      if (call.rfind(prefix, 0) == 0) ++n;
    return n;
  }

  SceneTable objects_;
  CameraState camera_;
};

// Nothing hides the front square's sides from the eye: the faces it bounds
// must not hide them, so every mode draws exactly what show draws.
TEST_F(FrameLinesTest, AnEdgeIsNeverHiddenByTheFacesItBounds) {
  AddSquare(objects_, 0, 4.0);
  const std::vector<std::string> shown = Sequential({EdgeMode::All, HiddenMode::Show});
  for (const HiddenMode mode : {HiddenMode::Remove, HiddenMode::Dash}) {
    EXPECT_EQ(Sequential({EdgeMode::All, mode}), shown);
  }
}

// A square behind a bigger one: all of it is hidden, also its corners a and
// c, whose rays cross the front square exactly on the side its two faces
// share. Remove leaves out its
// dots and labels (their width calls stay, as for dots off the picture) and
// its edges, which are hidden whole, altogether; dash draws each segment as
// one dashed line whose phase is the edge's length before it.
TEST_F(FrameLinesTest, AHiddenSquareIsLeftOutOrDashed) {
  AddSquare(objects_, 0, 6.0, 0.5);  // drawn first: slots go from 100 down
  AddSquare(objects_, 1, 4.0, 1.0);
  const std::vector<std::string> shown = Sequential({EdgeMode::All, HiddenMode::Show});
  const std::vector<std::string> removed = Sequential({EdgeMode::All, HiddenMode::Remove});
  const std::vector<std::string> dashed = Sequential({EdgeMode::All, HiddenMode::Dash});
  // The front square: 4 dots, 4 labels, 40 segments, as shown.
  EXPECT_EQ(Count(removed, "point "), 4U);
  EXPECT_EQ(Count(removed, "print "), 5U + 4U);  // the overlay's lines and the labels
  EXPECT_EQ(Count(removed, "line "), 40U);
  EXPECT_EQ(Count(removed, "width "), Count(shown, "width ") - 40U);
  EXPECT_EQ(Count(dashed, "width "), Count(shown, "width "));
  EXPECT_EQ(Count(dashed, "point "), 4U);
  EXPECT_EQ(Count(dashed, "line "), 40U);
  // The back square's 40 segments, each dashed whole.
  std::vector<std::string> dashes;
  for (const std::string& call : dashed) {
    if (call.rfind("dash ", 0) == 0) dashes.push_back(call);
  }
  ASSERT_EQ(dashes.size(), 40U);
  // Each edge's first segment starts at phase 0; the next ones run on.
  for (std::size_t i = 0; i < dashes.size(); i += 10) {
    EXPECT_EQ(dashes[i].substr(dashes[i].rfind(' ')), " 0") << dashes[i];
    EXPECT_NE(dashes[i + 1].substr(dashes[i + 1].rfind(' ')), " 0") << dashes[i + 1];
  }
}

// Every thread count and block size draws exactly the sequential frame, in
// each hidden mode and edge mode: two tori, one hiding part of the other.
TEST_F(FrameLinesTest, TheParallelFrameDrawsTheSequentialOne) {
  AddFacedTorus(objects_, 0, 40, 16, Vector{0.3, 0.2, 4.0});
  AddFacedTorus(objects_, 5, 30, 12, Vector{-0.5, -0.1, 5.5});
  for (const EdgeMode edges : {EdgeMode::All, EdgeMode::Feature, EdgeMode::Outline}) {
    for (const HiddenMode hidden : {HiddenMode::Show, HiddenMode::Remove, HiddenMode::Dash}) {
      const DrawingStyle style{edges, hidden};
      const std::vector<std::string> expected = Sequential(style);
      for (const int threads : {2, 8}) {
        for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
          EXPECT_EQ(Parallel(style, threads, block), expected)
              << "edges " << static_cast<int>(edges) << " hidden " << static_cast<int>(hidden) << " threads "
              << threads << " block " << block;
        }
      }
    }
  }
}

// Hidden parts are cut, not whole segments: the torus seen from in front hides
// part of its back, so some segments are drawn in pieces that end between
// whole positions.
TEST_F(FrameLinesTest, SegmentsAreCutWhereTheyGoHidden) {
  AddFacedTorus(objects_, 0, 40, 16, Vector{0.0, 0.9, 3.0});
  const std::vector<std::string> shown = Sequential({EdgeMode::All, HiddenMode::Show}, false);
  const std::vector<std::string> removed = Sequential({EdgeMode::All, HiddenMode::Remove}, false);
  EXPECT_LT(Count(removed, "line "), Count(shown, "line "));
  EXPECT_GT(Count(removed, "line "), Count(shown, "line ") / 10);
  std::size_t fractional = 0;
  for (const std::string& call : removed) {
    if (call.rfind("line ", 0) == 0 && call.find('.') != std::string::npos) ++fractional;
  }
  EXPECT_GT(fractional, 0U);
}

// Where an edge goes hidden is where the exact rule puts it: a long edge at
// depth 6 behind a square's right side (x = 1 at depth 4) goes hidden where
// its ray passes that side, at x = 1.5, and the piece drawn ends at that
// fraction of its segment's straight line on the screen, to within 0.01 of
// a pixel.
TEST_F(FrameLinesTest, TheChangeOfVisibilityIsWhereTheRuleSaysToAHundredthOfAPixel) {
  AllocPoints(objects_, 2, 1);
  SetPoint(objects_, 2, 0, 3.05F, 0.25F, 0, kBlue, "");
  SetPoint(objects_, 2, 1, -0.4F, 0.25F, 0, kBlue, "");
  LinkPoints(objects_, 2, 0, 1);
  objects_[2].Visible = true;
  objects_[2].Pos = Vector{0, 0, 6};
  AddSquare(objects_, 0, 4.0, 1.0);
  // The edge's own calls come first (slot 2 before slot 0).
  const std::vector<std::string> calls = Sequential({EdgeMode::All, HiddenMode::Remove}, false);
  const std::vector<std::string> shown = Sequential({EdgeMode::All, HiddenMode::Show}, false);
  // The edge's segments as shown: the tenth of the edge from t to t + 0.1 is
  // segment number floor(t · 10).
  const auto numbers = [](const std::string& call) {
    std::vector<double> v;
    std::size_t at = call.find(' ');
    while (at != std::string::npos) {
      v.push_back(std::stod(call.substr(at + 1)));
      at = call.find(' ', at + 1);
    }
    return v;
  };
  std::vector<std::vector<double>> segments;
  for (const std::string& call : shown) {
    if (call.rfind("line ", 0) == 0 && segments.size() < 10) segments.push_back(numbers(call));
  }
  ASSERT_EQ(segments.size(), 10U);
  // x = 1.5 lies at t = (3.05 − 1.5) / 3.45 of the edge as its floats have it.
  const double x0 = 3.05F;
  const double x1 = -0.4F;
  const double t = (x0 - 1.5) / (x0 - x1);
  // The segment that holds it, and its own ends in 3-D as the frame rounds
  // them: t runs 0.1, then each the last plus 0.1 as a 32-bit float.
  const int k = static_cast<int>(t * 10);
  float tk = 0.1F;
  float tprev = 0.0F;
  for (int i = 0; i < k; ++i) {
    tprev = tk;
    tk = static_cast<float>(static_cast<double>(tk) + 0.1);
  }
  const auto lerp = [&](float tt) {
    return tt == 0.0F ? x0
                      : static_cast<double>(static_cast<float>((x1 - x0) * static_cast<double>(tt) + x0));
  };
  const double a = lerp(tprev);
  const double b = lerp(tk);
  const double s = (a - 1.5) / (a - b);
  const std::vector<double>& seg = segments[static_cast<std::size_t>(k)];
  const double expect_x = seg[0] + s * (seg[2] - seg[0]);
  const double expect_y = seg[1] + s * (seg[3] - seg[1]);
  // The drawn piece of that segment ends there.
  bool found = false;
  for (const std::string& call : calls) {
    if (call.rfind("line ", 0) != 0) continue;
    const std::vector<double> v = numbers(call);
    if (v[0] == seg[0] && v[1] == seg[1] && (v[2] != seg[2] || v[3] != seg[3])) {
      EXPECT_NEAR(v[2], expect_x, 0.01);
      EXPECT_NEAR(v[3], expect_y, 0.01);
      found = true;
    }
  }
  EXPECT_TRUE(found) << "no piece of segment " << k << " ends inside it";
}

// A comb of thin faces in front of long edges cuts each edge into as many
// parts as it has teeth: more than a block keeps from its projection for its
// emission, which then finds them again, with the same calls.
TEST_F(FrameLinesTest, EdgesOfMorePartsThanABlockKeepsComeOutTheSame) {
  constexpr int kTeeth = 200;
  AllocPoints(objects_, 0, 3 * kTeeth - 1);
  for (int t = 0; t < kTeeth; ++t) {
    const float x = -1.0F + 2.0F * static_cast<float>(t) / kTeeth;
    SetPoint(objects_, 0, 3 * t, x, -1.0F, 0, kBlue, "");
    SetPoint(objects_, 0, 3 * t + 1, x + 0.004F, -1.0F, 0, kBlue, "");
    SetPoint(objects_, 0, 3 * t + 2, x + 0.002F, 1.0F, 0, kBlue, "");
    AddFace(objects_, 0, 3 * t, 3 * t + 1, 3 * t + 2);
  }
  objects_[0].Visible = true;
  objects_[0].Pos = Vector{0, 0, 4};
  constexpr int kEdges = 120;
  AllocPoints(objects_, 1, 2 * kEdges - 1);
  for (int e = 0; e < kEdges; ++e) {
    const float y = -0.9F + 1.8F * static_cast<float>(e) / kEdges;
    SetPoint(objects_, 1, 2 * e, -1.5F, y, 0, kBlue, "");
    SetPoint(objects_, 1, 2 * e + 1, 1.5F, y, 0, kBlue, "");
    LinkPoints(objects_, 1, 2 * e, 2 * e + 1);
  }
  objects_[1].Visible = true;
  objects_[1].Pos = Vector{0, 0, 6};
  for (const HiddenMode hidden : {HiddenMode::Remove, HiddenMode::Dash}) {
    const DrawingStyle style{EdgeMode::All, hidden};
    const std::vector<std::string> expected = Sequential(style, false);
    EXPECT_GT(Count(expected, "line "), std::size_t{kEdges} * kTeeth / 2);
    // One strip, so that the whole comb's edges fall into one block.
    EXPECT_EQ(Parallel(style, 4, 4096, false, 1 << 16), expected) << static_cast<int>(hidden);
  }
}

}  // namespace
}  // namespace wireview
