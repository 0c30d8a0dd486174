// The hidden parts of edges and the hidden dots, against the rule taken
// literally (brute_force.hpp) and against cases worked out by hand.
#include "hidden/occluders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "brute_force.hpp"
#include "support/meshes.hpp"

namespace wireview {
namespace {

using testing::L3;
using testing::Long;
using testing::Verdict;

constexpr int kPieces = 10;
constexpr int kSamples = 64;

// Everything a frame's thread needs, for one scene and one eye.
struct View {
  View(const SceneTable& table, const Vector& eye_at)
      : objects(table), occluders(table), frame(occluders, table, eye_at), eye(eye_at) {}
  const SceneTable& objects;
  Occluders occluders;
  OcclusionFrame frame;
  OcclusionQuery query;
  Vector eye;
};

LocalPoint ToLocal(const ScenePoint& p) { return {p.x, p.y, p.z}; }

// The ends of the pieces of edge j → k as a frame cuts it: the points j and
// k themselves and the points between rounded to float.
std::vector<LocalPoint> PieceEnds(const SceneObject& object, int j, int k) {
  const ScenePoint& a = object.Points[static_cast<std::size_t>(j)];
  const ScenePoint& b = object.Points[static_cast<std::size_t>(k)];
  std::vector<LocalPoint> ends(kPieces + 1);
  for (int i = 0; i <= kPieces; ++i) {
    const double s = static_cast<double>(i) / kPieces;
    ends[static_cast<std::size_t>(i)] = {static_cast<float>(a.x + s * (static_cast<double>(b.x) - a.x)),
                                         static_cast<float>(a.y + s * (static_cast<double>(b.y) - a.y)),
                                         static_cast<float>(a.z + s * (static_cast<double>(b.z) - a.z))};
  }
  ends.front() = ToLocal(a);
  ends.back() = ToLocal(b);
  return ends;
}

// The spans must be sorted, disjoint and apart, within [0, 1].
std::string SpanFault(std::span<const HiddenSpan> spans) {
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (!(spans[i].from >= 0.0 && spans[i].from < spans[i].to && spans[i].to <= 1.0))
      return "span out of order";
    if (i > 0 && !(spans[i - 1].to < spans[i].from)) return "spans touch or overlap";
  }
  return {};
}

bool InSpans(std::span<const HiddenSpan> spans, double s) {
  for (const HiddenSpan& span : spans) {
    if (span.from < s && s < span.to) return true;
  }
  return false;
}

struct Comparison {
  long checked = 0;
  long unsure = 0;
  long hidden = 0;
  long mismatches = 0;
  std::string first;
  void Note(const std::string& what) {
    if (mismatches++ == 0) first = what;
  }
};

// Every piece of the edges chosen by `take(n)` (n counts the edges of the
// scene in the frame's order), sampled, and every dot, against the brute force.
template <typename Take>
Comparison CompareWithBruteForce(View& view, Take&& take) {
  Comparison result;
  const testing::BruteForce brute(view.objects, view.eye);
  long edge_number = 0;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const SceneObject& object = view.objects[static_cast<std::size_t>(slot)];
    if (!object.Visible || !object.Points.allocated()) continue;
    for (std::size_t j = 0; j < object.Points.size(); ++j) {
      for (const std::int16_t k : object.Points[j].Links.targets()) {
        if (!take(edge_number++)) continue;
        const int jj = static_cast<int>(j);
        view.query.BeginEdge(view.frame, slot, jj, k);
        const std::vector<LocalPoint> ends = PieceEnds(object, jj, k);
        const auto skip = [&](int s, const Face& f) {
          return s == slot && testing::HasCorner(f, jj) && testing::HasCorner(f, k);
        };
        for (int piece = 0; piece < kPieces; ++piece) {
          const LocalPoint& a = ends[static_cast<std::size_t>(piece)];
          const LocalPoint& b = ends[static_cast<std::size_t>(piece + 1)];
          const std::span<const HiddenSpan> spans = view.query.HiddenParts(a, b);
          const std::string fault = SpanFault(spans);
          if (!fault.empty()) result.Note(fault);
          // The piece stands for the points of the edge between its ends'
          // places along the edge.
          const L3 pj = testing::World(object, testing::Local(object.Points[j]));
          const L3 edge =
              testing::World(object, testing::Local(object.Points[static_cast<std::size_t>(k)])) - pj;
          const auto place = [&](const LocalPoint& p) {
            const Long t =
                testing::Dot(testing::World(object, testing::Local(p)) - pj, edge) / testing::Dot(edge, edge);
            return std::clamp(t, Long{0}, Long{1});
          };
          const Long ta = place(a);
          const Long tb = place(b);
          for (int i = 0; i < kSamples; ++i) {
            const Long s = (i + 0.5L) / kSamples;
            const Verdict verdict = brute.At(pj + (ta + s * (tb - ta)) * edge, skip);
            if (verdict == Verdict::Unsure) {
              ++result.unsure;
              continue;
            }
            ++result.checked;
            const bool expected = verdict == Verdict::Hidden;
            result.hidden += expected ? 1 : 0;
            if (InSpans(spans, static_cast<double>(s)) != expected) {
              std::ostringstream what;
              what << "slot " << slot << " edge " << j << "->" << k << " piece " << piece << " s "
                   << static_cast<double>(s) << (expected ? " should be hidden" : " should be visible")
                   << ", spans:";
              for (const HiddenSpan& span : spans) what << " [" << span.from << ", " << span.to << "]";
              result.Note(what.str());
            }
          }
        }
      }
    }
    for (std::size_t j = 0; j < object.Points.size(); ++j) {
      const int jj = static_cast<int>(j);
      const Verdict verdict =
          brute.At(testing::World(object, testing::Local(object.Points[j])),
                   [&](int s, const Face& f) { return s == slot && testing::HasCorner(f, jj); });
      if (verdict == Verdict::Unsure) {
        ++result.unsure;
        continue;
      }
      ++result.checked;
      const bool expected = verdict == Verdict::Hidden;
      if (view.query.PointHidden(view.frame, slot, jj) != expected) {
        result.Note("slot " + std::to_string(slot) + " dot " + std::to_string(j) +
                    (expected ? " should be hidden" : " should be visible"));
      }
    }
  }
  return result;
}

Comparison CompareAll(View& view) {
  return CompareWithBruteForce(view, [](long) { return true; });
}

void ExpectAgrees(const Comparison& c, const std::string& name) {
  EXPECT_EQ(c.mismatches, 0) << name << ": " << c.first;
  EXPECT_GT(c.checked, 0) << name;
  // The unsure samples are the rare ones on a boundary.
  EXPECT_LT(c.unsure, c.checked / 50 + 8) << name;
}

// The hidden parts of the whole edge j → k taken as one piece.
std::vector<HiddenSpan> EdgeSpans(View& view, int slot, int j, int k) {
  view.query.BeginEdge(view.frame, slot, j, k);
  const SceneObject& object = view.objects[static_cast<std::size_t>(slot)];
  const auto spans = view.query.HiddenParts(ToLocal(object.Points[static_cast<std::size_t>(j)]),
                                            ToLocal(object.Points[static_cast<std::size_t>(k)]));
  return {spans.begin(), spans.end()};
}

double HiddenFraction(const std::vector<HiddenSpan>& spans) {
  double sum = 0;
  for (const HiddenSpan& span : spans) sum += span.to - span.from;
  return sum;
}

// Calls f(slot, j, k) for every edge of the visible objects.
template <typename F>
void ForEachEdge(const SceneTable& objects, F&& f) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const SceneObject& object = objects[static_cast<std::size_t>(slot)];
    if (!object.Visible || !object.Points.allocated()) continue;
    for (std::size_t j = 0; j < object.Points.size(); ++j) {
      for (const std::int16_t k : object.Points[j].Links.targets()) f(slot, static_cast<int>(j), k);
    }
  }
}

// A slot of bare points (no faces), linked as listed.
void AddPoints(SceneTable& objects, int slot, const std::vector<Vector>& points,
               const std::vector<std::pair<int, int>>& links) {
  AllocPoints(objects, slot, static_cast<int>(points.size()) - 1);
  for (std::size_t i = 0; i < points.size(); ++i) {
    SetPoint(objects, slot, static_cast<int>(i), static_cast<float>(points[i].x),
             static_cast<float>(points[i].y), static_cast<float>(points[i].z), 0, std::string());
  }
  for (const auto& [a, b] : links) LinkPoints(objects, slot, a, b);
  SlotAt(objects, slot).Visible = true;
}

// ---------------------------------------------------------------------------

TEST(Occluders, EmptyWithoutFaces) {
  auto objects = std::make_unique<SceneTable>();
  AddPoints(*objects, 0, {{0, 0, 2}, {1, 0, 2}}, {{0, 1}});
  EXPECT_TRUE(Occluders().empty());
  EXPECT_TRUE(Occluders(*objects).empty());
  testing::AddBox(*objects, 3, {0, 0, 5}, {1, 1, 1});
  testing::AddBox(*objects, 5, {0, 0, 9}, {1, 1, 1});
  SlotAt(*objects, 5).Visible = false;
  const Occluders occluders(*objects);
  EXPECT_FALSE(occluders.empty());
  const OcclusionFrame frame(occluders, *objects, Vector{1, 2, 3});
  ASSERT_EQ(frame.hiding().size(), 1U);
  EXPECT_EQ(frame.hiding()[0], 3);
  EXPECT_EQ(frame.offset(3), (Vector{-1, -2, 2}));
}

// A cube seen from beyond a corner: the three edges at the far corner and
// that corner are hidden, all else is seen.
TEST(HiddenCases, CubeFromACorner) {
  auto objects = std::make_unique<SceneTable>();
  testing::AddBox(*objects, 0, {0, 0, 0}, {1, 1, 1});
  View view(*objects, {3, 4, 5});
  ForEachEdge(*objects, [&](int slot, int j, int k) {
    const double hidden = HiddenFraction(EdgeSpans(view, slot, j, k));
    if (j == 0) {
      // Seen up to within the margin of its far end, which is on the silhouette.
      EXPECT_NEAR(hidden, 1.0, 1e-4) << j << "->" << k;
      EXPECT_LT(hidden, 1.0) << j << "->" << k;
    } else {
      EXPECT_EQ(hidden, 0.0) << j << "->" << k;
    }
  });
  for (int j = 0; j < 8; ++j) EXPECT_EQ(view.query.PointHidden(view.frame, 0, j), j == 0) << j;
  ExpectAgrees(CompareAll(view), "cube");
}

// Box B pokes out of box A through A's side x = 1: each of B's edges along x
// is hidden up to where it comes out, less the margin. Along the ray from P
// to the eye the side is crossed at the fraction (1 − x)/(E.x − x) of the way,
// so P is hidden while that exceeds the margin ε: x < (1 − ε·E.x)/(1 − ε).
TEST(HiddenCases, InterpenetratingBoxes) {
  auto objects = std::make_unique<SceneTable>();
  testing::AddBox(*objects, 0, {0, 0, 0}, {1, 1, 1});
  testing::AddBox(*objects, 1, {1.25, 0, 0}, {0.5, 0.5, 0.5});  // x from 0.75 to 1.75
  const Vector eye{6, 2, 3};
  View view(*objects, eye);
  const double cut = (1 - kHiddenMargin * eye.x) / (1 - kHiddenMargin);
  // The edges along x on B's sides facing the eye: corners 2 → 3 (y = 0.5,
  // z = −0.5), 4 → 5 (y = −0.5, z = 0.5) and 6 → 7 (y = z = 0.5).
  for (const int j : {2, 4, 6}) {
    const std::vector<HiddenSpan> spans = EdgeSpans(view, 1, j, j + 1);
    ASSERT_EQ(spans.size(), 1U) << j;
    EXPECT_EQ(spans[0].from, 0.0);
    EXPECT_NEAR(spans[0].to, cut - 0.75, 1e-12) << j;
  }
  // The edge of B that stays inside A's side x = 1 at its corners is hidden
  // where it is inside A: corners 2 → 6 lie at x = 0.75, all inside A.
  EXPECT_EQ(HiddenFraction(EdgeSpans(view, 1, 2, 6)), 1.0);
  ExpectAgrees(CompareAll(view), "two boxes");
}

// A sphere from three radii away: points clearly on the far side of the
// silhouette's plane are hidden, points clearly on the near side are seen.
TEST(HiddenCases, SphereHidesItsBack) {
  auto objects = std::make_unique<SceneTable>();
  testing::SphereShape shape;
  shape.rings = 24;
  shape.sides = 32;
  shape.centre = {0.5, -0.25, 0.125};
  testing::AddLatLongSphere(*objects, 0, shape);
  const Vector eye{0.5 + 1.5, -0.25 + 2, 0.125 + 1.5};  // 2.9 radii from the centre
  View view(*objects, eye);
  const L3 to_eye = testing::ToL3(eye) - testing::ToL3(shape.centre);
  const Long d = testing::Len(to_eye);
  // The silhouette of the smooth sphere lies in the plane at r²/d towards the eye.
  const Long silhouette = 1 / d;
  long hidden = 0;
  long seen = 0;
  ForEachEdge(*objects, [&](int slot, int j, int k) {
    const SceneObject& object = (*objects)[static_cast<std::size_t>(slot)];
    const L3 pj = testing::Local(object.Points[static_cast<std::size_t>(j)]);
    const L3 pk = testing::Local(object.Points[static_cast<std::size_t>(k)]);
    const Long hj = testing::Dot(pj, to_eye) / d;
    const Long hk = testing::Dot(pk, to_eye) / d;
    const std::vector<HiddenSpan> spans = EdgeSpans(view, slot, j, k);
    // The chords of the mesh sag inside the sphere by up to 0.01 of its radius, which
    // lets a ray graze past points on the sphere up to some 0.15 behind its silhouette.
    if (std::max(hj, hk) < silhouette - 0.2L) {
      EXPECT_EQ(HiddenFraction(spans), 1.0) << slot << ": " << j << "->" << k;
      ++hidden;
    } else if (std::min(hj, hk) > silhouette + 0.2L) {
      EXPECT_TRUE(spans.empty()) << slot << ": " << j << "->" << k;
      ++seen;
    }
  });
  EXPECT_GT(hidden, 500);
  EXPECT_GT(seen, 500);
  ExpectAgrees(CompareWithBruteForce(view, [](long n) { return n % 13 == 3; }), "sphere");
}

// A torus seen from its own plane: the far side of the ring is behind the
// near side's tube; the near outer rim is seen.
TEST(HiddenCases, TorusHidesItself) {
  auto objects = std::make_unique<SceneTable>();
  testing::TorusShape shape;
  shape.rings = 24;
  shape.sides = 12;
  shape.centre = {0, 0, 0};
  shape.tilt_degrees = 0;
  shape.faces = true;
  testing::AddTorus(*objects, 0, shape);
  View view(*objects, {5, 0.3, 0.4});
  // Ring 0 side 0 is (R + r, 0, 0), nearest the eye; ring 12 side 0 is
  // −(R + r, 0, 0), behind everything.
  EXPECT_FALSE(view.query.PointHidden(view.frame, 0, 0));
  EXPECT_TRUE(view.query.PointHidden(view.frame, 0, 12 * shape.sides));
  const Comparison c = CompareWithBruteForce(view, [](long n) { return n % 4 == 1; });
  ExpectAgrees(c, "torus");
  EXPECT_GT(c.hidden, c.checked / 10);
  EXPECT_LT(c.hidden, c.checked * 9 / 10);
}

// Planes seen exactly edge-on hide nothing, even what lies straight behind
// them.
TEST(HiddenCases, EdgeOnPlaneHidesNothing) {
  auto objects = std::make_unique<SceneTable>();
  // Behind the plane as the eye sees it: in it, and either side of it.
  AddPoints(*objects, 1,
            {{-1, 3, 1}, {1, 3, 1}, {0, 3, 1.5}, {0, 3, 0.5}, {0, 0, 1}, {0.5, 1, 1}, {0, 4, 1}, {0, 5, 1}},
            {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 7}});
  AllocPoints(*objects, 0, 3);
  const float corners[4][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
  for (int i = 0; i < 4; ++i) SetPoint(*objects, 0, i, corners[i][0], corners[i][1], 0, 0, std::string());
  AddFace(*objects, 0, 0, 1, 2);
  AddFace(*objects, 0, 0, 2, 3);
  LinkPoints(*objects, 0, 0, 2);
  SlotAt(*objects, 0).Visible = true;
  SlotAt(*objects, 0).Pos = {0, 0, 1};
  View view(*objects, {0, -6, 1});
  ForEachEdge(*objects, [&](int slot, int j, int k) { EXPECT_TRUE(EdgeSpans(view, slot, j, k).empty()); });
  for (int j = 0; j < 8; ++j) EXPECT_FALSE(view.query.PointHidden(view.frame, 1, j));
  ExpectAgrees(CompareAll(view), "edge-on");
}

// A face reaching behind the eye hides only along rays that meet it in front.
// The face lies in y = 1 and reaches from z = −3 to z = 6 about the eye at the
// origin: (0, 2, ±4) are hidden, (0, −2, ±4) are not, though their lines
// through the eye meet the face (behind the eye). Down the edge from (0, 2, 4)
// to (0, −2, 4) the face is crossed at 1/y of the way, hidden while
// 1/y < 1 − ε: y > 1/(1 − ε).
TEST(HiddenCases, FaceStraddlingTheEye) {
  auto objects = std::make_unique<SceneTable>();
  AddPoints(*objects, 0, {{-3, 1, -3}, {3, 1, -3}, {0, 1, 6}}, {});
  AddFace(*objects, 0, 0, 1, 2);
  AddPoints(*objects, 1, {{0, 2, 4}, {0, 2, -4}, {0, -2, 4}, {0, -2, -4}}, {{0, 1}, {2, 3}, {0, 2}});
  View view(*objects, {0, 0, 0});
  EXPECT_TRUE(view.query.PointHidden(view.frame, 1, 0));
  EXPECT_TRUE(view.query.PointHidden(view.frame, 1, 1));
  EXPECT_FALSE(view.query.PointHidden(view.frame, 1, 2));
  EXPECT_FALSE(view.query.PointHidden(view.frame, 1, 3));
  EXPECT_EQ(HiddenFraction(EdgeSpans(view, 1, 0, 1)), 1.0);
  EXPECT_TRUE(EdgeSpans(view, 1, 2, 3).empty());
  const std::vector<HiddenSpan> down = EdgeSpans(view, 1, 0, 2);
  ASSERT_EQ(down.size(), 1U);
  EXPECT_EQ(down[0].from, 0.0);
  EXPECT_NEAR(down[0].to, (2 - 1 / (1 - kHiddenMargin)) / 4, 1e-12);
  ExpectAgrees(CompareAll(view), "straddling");
}

// From inside a closed box everything outside it is hidden, and the box's own
// edges and corners are seen.
TEST(HiddenCases, EyeInsideABox) {
  auto objects = std::make_unique<SceneTable>();
  testing::AddBox(*objects, 0, {0, 0, 0}, {1, 1, 1});
  testing::AddBox(*objects, 1, {4, 0.5, -1}, {0.5, 0.5, 0.5});
  AddPoints(*objects, 2, {{0, 0, 5}, {0, 0, -5}}, {{0, 1}});  // through the box and out
  View view(*objects, {0.1, 0.2, 0.3});
  ForEachEdge(*objects, [&](int slot, int j, int k) {
    const std::vector<HiddenSpan> spans = EdgeSpans(view, slot, j, k);
    if (slot == 0) {
      EXPECT_TRUE(spans.empty()) << j << "->" << k;
    } else if (slot == 1) {
      EXPECT_EQ(HiddenFraction(spans), 1.0) << j << "->" << k;
    } else {
      // Seen inside the box, z from −1 to 1 less the margin about the exits.
      ASSERT_EQ(spans.size(), 2U);
      EXPECT_EQ(spans[0].from, 0.0);
      EXPECT_NEAR(spans[0].to, 0.4, 1e-6);
      EXPECT_NEAR(spans[1].from, 0.6, 1e-6);
      EXPECT_EQ(spans[1].to, 1.0);
    }
  });
  for (int j = 0; j < 8; ++j) {
    EXPECT_FALSE(view.query.PointHidden(view.frame, 0, j));
    EXPECT_TRUE(view.query.PointHidden(view.frame, 1, j));
  }
  ExpectAgrees(CompareAll(view), "inside a box");
}

// A face of no area (three corners on one line) hides nothing, though the
// line crosses edges behind it.
TEST(HiddenCases, FaceOfNoArea) {
  auto objects = std::make_unique<SceneTable>();
  AddPoints(*objects, 0, {{-1, 0, 2}, {0.5, 0, 2}, {1, 0, 2}}, {});
  AddFace(*objects, 0, 0, 1, 2);
  AddPoints(*objects, 1, {{0, -1, 4}, {0, 1, 4}, {-1, 0, 4}, {0.25, 0, 4}}, {{0, 1}, {2, 3}});
  View view(*objects, {0, 0, 0});
  EXPECT_TRUE(view.occluders.empty());
  ForEachEdge(*objects, [&](int slot, int j, int k) { EXPECT_TRUE(EdgeSpans(view, slot, j, k).empty()); });
  for (int j = 0; j < 4; ++j) EXPECT_FALSE(view.query.PointHidden(view.frame, 1, j));
}

// Two objects' faces in one plane: edges lying in the other object's face are
// not hidden by it, nor are its corners, whichever way each object's Pos
// splits the position.
TEST(HiddenCases, CoplanarFacesOfTwoObjects) {
  auto objects = std::make_unique<SceneTable>();
  AddPoints(*objects, 0, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {{0, 1}, {1, 2}, {2, 3}, {3, 0}});
  AddFace(*objects, 0, 0, 1, 2);
  AddFace(*objects, 0, 0, 2, 3);
  SlotAt(*objects, 0).Pos = {0, 0, 2};
  AddPoints(*objects, 1, {{-0.5, -0.3, 1}, {0.5, -0.3, 1}, {0.1, 0.6, 1}}, {{0, 1}, {1, 2}, {2, 0}, {0, 2}});
  AddFace(*objects, 1, 0, 1, 2);
  SlotAt(*objects, 1).Pos = {0.3, 0.1, 1};
  View view(*objects, {0.3, 0.2, -0.7});
  ForEachEdge(*objects, [&](int slot, int j, int k) { EXPECT_TRUE(EdgeSpans(view, slot, j, k).empty()); });
  for (int slot = 0; slot < 2; ++slot) {
    for (std::size_t j = 0; j < (*objects)[static_cast<std::size_t>(slot)].Points.size(); ++j) {
      EXPECT_FALSE(view.query.PointHidden(view.frame, slot, static_cast<int>(j)));
    }
  }
}

// The faces of an object that is not shown hide nothing; shown, they hide
// the front of the box behind them (and the box its own back either way).
// Seen straight down the axis, the rays to the box's sides pass exactly
// through the diagonals of its front: faces are closed, so the two triangles
// either side of a diagonal both hide what is behind it.
TEST(HiddenCases, HiddenObjectHidesNothing) {
  for (const bool shown : {false, true}) {
    for (const Vector& eye : {Vector{0, 0, -5}, Vector{0.0625, 0.03125, -5}}) {
      auto objects = std::make_unique<SceneTable>();
      testing::AddBox(*objects, 0, {0, 0, 0}, {1, 1, 1});
      testing::AddBox(*objects, 1, {0, 0, -3}, {0.8, 0.8, 0.8});
      SlotAt(*objects, 1).Visible = shown;
      View view(*objects, eye);
      const SceneObject& box = (*objects)[0];
      ForEachEdge(*objects, [&](int slot, int j, int k) {
        if (slot != 0) return;
        const double z =
            0.5 * (box.Points[static_cast<std::size_t>(j)].z + box.Points[static_cast<std::size_t>(k)].z);
        const double hidden = HiddenFraction(EdgeSpans(view, 0, j, k));
        if (z < 0) {
          EXPECT_EQ(hidden, shown ? 1.0 : 0.0) << j << "->" << k;  // the front side
        } else if (z > 0) {
          EXPECT_EQ(hidden, 1.0) << j << "->" << k;  // the back side, behind the front
        } else {
          EXPECT_GT(hidden, 0.999) << j << "->" << k;  // from the front corner back
        }
      });
      // The brute force cannot judge the rays exactly on a side.
      if (eye.x != 0) ExpectAgrees(CompareAll(view), shown ? "shown" : "not shown");
    }
  }
}

// The bunny as its OBJ file has it: faces, and their sides as links.
std::unique_ptr<SceneTable> Bunny() {
  std::ifstream in(BUNNY_OBJ);
  EXPECT_TRUE(in.good());
  std::vector<Vector> points;
  std::vector<std::array<int, 3>> faces;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "v") {
      Vector v;
      words >> v.x >> v.y >> v.z;
      points.push_back(v);
    } else if (kind == "f") {
      std::array<int, 3> f{};
      words >> f[0] >> f[1] >> f[2];
      faces.push_back({f[0] - 1, f[1] - 1, f[2] - 1});
    }
  }
  auto objects = std::make_unique<SceneTable>();
  AddPoints(*objects, 0, points, {});
  for (const auto& f : faces) {
    AddFace(*objects, 0, f[0], f[1], f[2]);
    for (std::size_t i = 0; i < 3; ++i) {
      const int a = std::min(f[i], f[(i + 1) % 3]);
      const int b = std::max(f[i], f[(i + 1) % 3]);
      if (!SlotAt(*objects, 0).Points.At(a).Links.Get(b)) LinkPoints(*objects, 0, a, b);
    }
  }
  return objects;
}

TEST(HiddenCases, BunnyFromThreeViews) {
  const auto objects = Bunny();
  EXPECT_EQ((*objects)[0].faces.size(), 3674U);
  // The bunny is some 10 units across about (−0.4, 3.3, 0.0).
  for (const Vector& eye : {Vector{0, 4, 25}, Vector{-22, 10, -8}, Vector{6, -18, 9}}) {
    View view(*objects, eye);
    const Comparison c = CompareWithBruteForce(view, [](long n) { return n % 277 == 5; });
    ExpectAgrees(c, "bunny");
    EXPECT_GT(c.hidden, c.checked / 10);
  }
}

// Random little meshes seen from random places, some from inside, and some
// objects not shown.
TEST(HiddenCases, RandomMeshesAgreeWithBruteForce) {
  std::mt19937 random(20261231);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  long checked = 0;
  long hidden = 0;
  for (int round = 0; round < 150; ++round) {
    auto objects = std::make_unique<SceneTable>();
    const int count = 1 + round % 3;
    for (int o = 0; o < count; ++o) {
      const int slot = 2 * o + round % 2;
      std::vector<Vector> points;
      for (int i = 0; i < 9; ++i) points.push_back({unit(random), unit(random), unit(random)});
      AddPoints(*objects, slot, points, {});
      for (int f = 0; f < 7; ++f) {
        const int a = static_cast<int>(random() % 9);
        const int b = (a + 1 + static_cast<int>(random() % 8)) % 9;
        int c = (b + 1 + static_cast<int>(random() % 8)) % 9;
        if (c == a) c = (c + 1) % 9 == b ? (c + 2) % 9 : (c + 1) % 9;
        AddFace(*objects, slot, a, b, c);
        LinkPoints(*objects, slot, a, b);  // some edges are sides of faces
      }
      for (int l = 0; l < 6; ++l) {
        const int a = static_cast<int>(random() % 9);
        LinkPoints(*objects, slot, a, (a + 1 + static_cast<int>(random() % 8)) % 9);
      }
      SceneObject& object = SlotAt(*objects, slot);
      object.Pos = {0.7 * unit(random), 0.7 * unit(random), 0.7 * unit(random)};
      object.Visible = round % 7 != o;
    }
    const double reach = round % 5 == 0 ? 0.5 : 4.0;
    View view(*objects, {reach * unit(random), reach * unit(random), reach * unit(random)});
    const Comparison c = CompareAll(view);
    EXPECT_EQ(c.mismatches, 0) << "round " << round << ": " << c.first;
    checked += c.checked;
    hidden += c.hidden;
  }
  EXPECT_GT(hidden, checked / 20);
  EXPECT_LT(hidden, checked * 19 / 20);
}

// The case of two boxes and a sphere seen from an eye, everything scaled by
// `scale` about the eye; each object's Pos scales about the eye, its points
// about its Pos.
std::unique_ptr<SceneTable> ScaledScene(const Vector& eye, double scale) {
  auto objects = std::make_unique<SceneTable>();
  testing::AddBox(*objects, 0, {0, 0, 0}, {1, 1, 1});
  testing::AddBox(*objects, 1, {1.25, 0, 0}, {0.5, 0.5, 0.5});
  testing::SphereShape shape;
  shape.rings = 12;
  shape.sides = 16;
  shape.radius = 0.75;
  shape.centre = {-0.5, 1.5, 0.5};
  testing::AddLatLongSphere(*objects, 2, shape);
  for (SceneObject& object : *objects) {
    if (!object.Points.allocated()) continue;
    object.Pos = {eye.x + scale * (object.Pos.x - eye.x), eye.y + scale * (object.Pos.y - eye.y),
                  eye.z + scale * (object.Pos.z - eye.z)};
    for (std::size_t j = 0; j < object.Points.size(); ++j) {
      ScenePoint& p =
          SlotAt(*objects, static_cast<int>(&object - objects->data())).Points.At(static_cast<int>(j));
      p.x = static_cast<float>(scale * p.x);
      p.y = static_cast<float>(scale * p.y);
      p.z = static_cast<float>(scale * p.z);
    }
  }
  return objects;
}

// Every piece's spans of the scene, in the frame's order.
std::vector<std::vector<HiddenSpan>> AllSpans(View& view) {
  std::vector<std::vector<HiddenSpan>> all;
  ForEachEdge(view.objects, [&](int slot, int j, int k) {
    view.query.BeginEdge(view.frame, slot, j, k);
    const std::vector<LocalPoint> ends = PieceEnds(view.objects[static_cast<std::size_t>(slot)], j, k);
    for (int piece = 0; piece < kPieces; ++piece) {
      const auto spans = view.query.HiddenParts(ends[static_cast<std::size_t>(piece)],
                                                ends[static_cast<std::size_t>(piece + 1)]);
      all.emplace_back(spans.begin(), spans.end());
    }
  });
  return all;
}

// The rule speaks of ratios of distances only: a scene scaled about the eye
// is hidden alike. By powers of two the float points scale exactly and the
// spans must agree to 1e-9; by 1e±6 the points themselves round (by up to
// 6e-8 of their size), so there the spans agree to 1e-5 and both scales agree
// with the brute force.
TEST(HiddenCases, ScaleInvariance) {
  const Vector eye{6.5, 2.25, 3.5};
  const auto base_objects = ScaledScene(eye, 1.0);
  View base(*base_objects, eye);
  const auto expected = AllSpans(base);
  long hidden_pieces = 0;
  for (const auto& spans : expected) hidden_pieces += spans.empty() ? 0 : 1;
  EXPECT_GT(hidden_pieces, 100);
  struct Scale {
    double factor;
    double tolerance;
  };
  for (const Scale scale : {Scale{std::ldexp(1.0, -20), 1e-9}, Scale{std::ldexp(1.0, 20), 1e-9},
                            Scale{1e-6, 1e-5}, Scale{1e6, 1e-5}}) {
    const auto objects = ScaledScene(eye, scale.factor);
    View view(*objects, eye);
    const auto got = AllSpans(view);
    ASSERT_EQ(got.size(), expected.size());
    long differing = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      bool same = got[i].size() == expected[i].size();
      for (std::size_t s = 0; same && s < got[i].size(); ++s) {
        same = std::fabs(got[i][s].from - expected[i][s].from) <= scale.tolerance &&
               std::fabs(got[i][s].to - expected[i][s].to) <= scale.tolerance;
      }
      differing += same ? 0 : 1;
    }
    EXPECT_EQ(differing, 0) << "scale " << scale.factor;
    ExpectAgrees(CompareWithBruteForce(view, [](long n) { return n % 3 == 0; }), "scaled");
  }
}

// Queries on a scene without faces, and pieces that are not finite, hide
// nothing and do not fail.
TEST(HiddenCases, NothingToHideAndNonFinitePieces) {
  auto objects = std::make_unique<SceneTable>();
  AddPoints(*objects, 0, {{0, 0, 2}, {1, 0, 2}}, {{0, 1}});
  {
    View view(*objects, {0, 0, 0});
    EXPECT_TRUE(EdgeSpans(view, 0, 0, 1).empty());
    EXPECT_FALSE(view.query.PointHidden(view.frame, 0, 0));
  }
  testing::AddBox(*objects, 1, {0.5, 0, 1}, {2, 2, 0.1});
  View view(*objects, {0, 0, 0});
  EXPECT_EQ(HiddenFraction(EdgeSpans(view, 0, 0, 1)), 1.0);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  view.query.BeginEdge(view.frame, 0, 0, 1);
  EXPECT_TRUE(view.query.HiddenParts({inf, 0, 2}, {1, 0, 2}).empty());
  EXPECT_TRUE(view.query.HiddenParts({0, nan, 2}, {1, 0, 2}).empty());
}

// A query keeps what it learnt from one edge or dot for the next (the faces
// that hid the last edges), and from frame to frame and scene to scene: its
// answers must be those of a fresh query, exactly, whatever it was asked
// before. The edges are asked in a frame's order (a point's dot, then its
// edges); the scenes differ in their hierarchies and the eyes move, so that
// what was kept is stale.
TEST(HiddenCases, KeptQueryAnswersAsAFreshOne) {
  auto tori = std::make_unique<SceneTable>();
  testing::TorusShape shape;
  shape.rings = 40;
  shape.sides = 16;
  shape.edges_per_point = 4;
  shape.faces = true;
  shape.centre = {-0.4, 0, 3};
  testing::AddTorus(*tori, 0, shape);
  shape.centre = {0.3, 0.05, 3.2};
  shape.tilt_degrees = -40;
  testing::AddTorus(*tori, 1, shape);
  (*tori)[1].Pos = {0.2, 0.05, 0.2};  // each object at its own offset from the eye
  auto sphere = std::make_unique<SceneTable>();
  testing::SphereShape round;
  round.rings = 12;
  round.sides = 16;
  round.centre = {0, 0, 0};
  const int after = testing::AddLatLongSphere(*sphere, 0, round);
  shape.centre = {0.3, 0, 0};
  testing::AddTorus(*sphere, after, shape);
  struct Case {
    const SceneTable* objects;
    Vector eye;
  };
  const Case cases[] = {{tori.get(), {0, 0, 0}},
                        {tori.get(), {1.5, 0.8, 0.5}},
                        {sphere.get(), {1.5, 1.2, 2.3}},
                        {tori.get(), {-1, 0.3, 6}},
                        {sphere.get(), {0.1, 0, 0.2}}};
  OcclusionQuery kept;
  long hidden_edges = 0;
  for (const Case& c : cases) {
    const Occluders occluders(*c.objects);
    const OcclusionFrame frame(occluders, *c.objects, c.eye);
    long differing = 0;
    int last_slot = -1;
    int last_j = -1;
    ForEachEdge(*c.objects, [&](int slot, int j, int k) {
      OcclusionQuery fresh;
      if (slot != last_slot || j != last_j) {
        differing += kept.PointHidden(frame, slot, j) != fresh.PointHidden(frame, slot, j) ? 1 : 0;
        last_slot = slot;
        last_j = j;
      }
      kept.BeginEdge(frame, slot, j, k);
      fresh.BeginEdge(frame, slot, j, k);
      const std::vector<LocalPoint> ends = PieceEnds((*c.objects)[static_cast<std::size_t>(slot)], j, k);
      for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
        const auto a = kept.HiddenParts(ends[i], ends[i + 1]);
        const std::vector<HiddenSpan> got(a.begin(), a.end());
        const auto want = fresh.HiddenParts(ends[i], ends[i + 1]);
        bool same = got.size() == want.size();
        for (std::size_t s = 0; same && s < got.size(); ++s) {
          same = got[s].from == want[s].from && got[s].to == want[s].to;
        }
        differing += same ? 0 : 1;
        hidden_edges += got.size() == 1 && got[0].from == 0.0 && got[0].to == 1.0 ? 1 : 0;
      }
    });
    EXPECT_EQ(differing, 0) << "eye " << c.eye.x << " " << c.eye.y << " " << c.eye.z;
  }
  EXPECT_GT(hidden_edges, 1000);  // pieces hidden whole: what is kept is used
}

}  // namespace
}  // namespace wireview
