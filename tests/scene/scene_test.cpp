/*
 * Checks the operations that size, fill, link, unlink and centre the objects of a scene table,
 * then the objects BuildScene puts there. Each test gets a fresh table from its fixture; the
 * derived fixture fills it before the test body runs, and those tests only read it. A slot has to
 * be sized with AllocPoints before its points can be set, or the call is a subscript error. Sizes
 * are given and read back as inclusive upper bounds, so a bound of 3 means points 0 to 3.
 */
#include "scene/scene.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "scene/builtin.hpp"

namespace wireview {
namespace {

class SceneOpsTest : public ::testing::Test {
 protected:
  // Must stay declared before objects_: members are initialised in declaration order, and the
  // reference is bound by dereferencing this pointer.
  std::unique_ptr<SceneTable> storage_ = std::make_unique<SceneTable>();
  SceneTable& objects_ = *storage_;
};

TEST_F(SceneOpsTest, SizingDiscardsEverythingButNameAndPos) {
  AllocPoints(objects_, 5, 2);
  SetPoint(objects_, 5, 1, 1, 2, 3, 255, "one");
  LinkPoints(objects_, 5, 1, 2);
  objects_[5].Visible = true;
  objects_[5].Name = "thing";
  objects_[5].Pos = {1, 2, 3};

  // The bound grows from 2 to 3, so every point's link bound has to grow with it, and point 1 must
  // lose the position, colour, label and link it was given above.
  AllocPoints(objects_, 5, 3);
  const SceneObject& o = objects_[5];
  EXPECT_FALSE(o.Visible);
  EXPECT_EQ(o.Name, "thing");
  EXPECT_EQ(o.Pos, (Vector{1, 2, 3}));
  ASSERT_EQ(o.Points.UBound(), 3);
  for (int i = 0; i <= 3; ++i) {
    const ScenePoint& p = o.Points.At(i);
    EXPECT_EQ(p.x, 0.0F);
    EXPECT_EQ(p.Color, 0);
    EXPECT_TRUE(p.Label.empty());
    EXPECT_EQ(p.Links.UBound(), 3);
    for (int k = 0; k <= 3; ++k) EXPECT_FALSE(p.Links.Get(k));
  }
}

TEST_F(SceneOpsTest, SinglePointObject) {
  // An upper bound of 0 is one point, not an empty object; its links have the single possible
  // target 0.
  AllocPoints(objects_, 0, 0);
  EXPECT_EQ(objects_[0].Points.UBound(), 0);
  EXPECT_EQ(objects_[0].Points.At(0).Links.UBound(), 0);
}

TEST_F(SceneOpsTest, LinksAreDirectedAndSurviveSetPoint) {
  AllocPoints(objects_, 1, 70);  // more than one 64-bit word of links
  LinkPoints(objects_, 1, 3, 66);
  LinkPoints(objects_, 1, 3, 3);
  // Both ends are set after linking, so the checks below fail if SetPoint rebuilds a point instead
  // of writing only its position, colour and label.
  SetPoint(objects_, 1, 3, 1, 1, 1, 5, "x");
  SetPoint(objects_, 1, 66, 2, 2, 2, 6, "y");
  EXPECT_TRUE(objects_[1].Points.At(3).Links.Get(66));
  EXPECT_TRUE(objects_[1].Points.At(3).Links.Get(3));
  EXPECT_FALSE(objects_[1].Points.At(66).Links.Get(3));

  std::vector<int> seen;
  objects_[1].Points.At(3).Links.ForEachSet([&](std::int16_t k) { seen.push_back(k); });
  EXPECT_EQ(seen, (std::vector<int>{3, 66}));

  ClearLinks(objects_, 1, 3);
  EXPECT_FALSE(objects_[1].Points.At(3).Links.Get(66));
}

// Links are kept as a sorted list of targets: whatever the order they are set
// in, and however often, the scan sees each once in increasing order; the
// bounds are still the point count's.
TEST_F(SceneOpsTest, LinksSetInAnyOrderScanInIncreasingOrderOnce) {
  AllocPoints(objects_, 4, kMaxUpper);
  // Seven calls name five different targets, as 5 and 32766 each come twice; 32766 is also the
  // last valid one.
  for (const int k : {32766, 5, 700, 5, 0, 32766, 701}) LinkPoints(objects_, 4, 9, k);
  std::vector<int> seen;
  objects_[4].Points.At(9).Links.ForEachSet([&](std::int16_t k) { seen.push_back(k); });
  EXPECT_EQ(seen, (std::vector<int>{0, 5, 700, 701, 32766}));
  EXPECT_EQ(objects_[4].Points.At(9).Links.UBound(), kMaxUpper);
  EXPECT_THROW(LinkPoints(objects_, 4, 9, kMaxUpper + 1), RuntimeError);
  EXPECT_THROW(LinkPoints(objects_, 4, 9, -1), RuntimeError);
  // The two refused links must not have left an entry behind.
  EXPECT_EQ(objects_[4].Points.At(9).Links.targets().size(), 5U);
  ClearLinks(objects_, 4, 9);
  EXPECT_TRUE(objects_[4].Points.At(9).Links.targets().empty());
  EXPECT_EQ(objects_[4].Points.At(9).Links.UBound(), kMaxUpper);
}

TEST_F(SceneOpsTest, BadIndicesAreSubscriptErrorsAndChangeNothing) {
  AllocPoints(objects_, 2, 3);
  SetPoint(objects_, 2, 0, 1, 2, 3, 9, "keep");
  // Fails when the operation returns normally as well as when the error is of another kind, so
  // each call below has to throw exactly a subscript error.
  const auto expect_subscript = [](auto&& op) {
    try {
      op();
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::SubscriptOutOfRange);
    }
  };
  expect_subscript([&] { AllocPoints(objects_, -1, 3); });
  // The table's slots run from 0 to 100, so 101 is the first one past the end.
  expect_subscript([&] { AllocPoints(objects_, 101, 3); });
  expect_subscript([&] { AllocPoints(objects_, 2, -1); });
  expect_subscript([&] { SetPoint(objects_, 2, 4, 0, 0, 0, 0, ""); });
  expect_subscript([&] { SetPoint(objects_, 2, -1, 0, 0, 0, 0, ""); });
  expect_subscript([&] { LinkPoints(objects_, 2, 0, 4); });
  expect_subscript([&] { LinkPoints(objects_, 2, 4, 0); });
  expect_subscript([&] { ClearLinks(objects_, 2, 7); });
  expect_subscript([&] { SetPoint(objects_, 3, 0, 0, 0, 0, 0, ""); });  // never sized
  expect_subscript([&] { CenterObject(objects_[3]); });
  // Only the exception type is checked here, not its kind.
  EXPECT_THROW(AllocPoints(objects_, 2, kMaxUpper + 1), RuntimeError);

  // Slot 2 was the target of two refused resizes, so its old content shows that a bad bound is
  // rejected before the existing points are discarded.
  const ScenePoint& kept = objects_[2].Points.At(0);
  EXPECT_EQ(kept.Label, "keep");
  EXPECT_EQ(kept.x, 1.0F);
  EXPECT_EQ(objects_[2].Points.UBound(), 3);
  for (int k = 0; k <= 3; ++k) EXPECT_FALSE(kept.Links.Get(k));
}

TEST_F(SceneOpsTest, CenterObjectCountsUnsetPoints) {
  AllocPoints(objects_, 4, 3);
  // Only point 0 is set, yet the mean is taken over all four: 4 / 4 = 1. So point 0 moves to 4 - 1
  // = 3 and the three unset points to 0 - 1 = -1. Pos is no part of this and stays put.
  SetPoint(objects_, 4, 0, 4, 0, 0, 0, "");
  objects_[4].Pos = {5, 5, 5};
  EXPECT_EQ(CenterObject(objects_[4]), (Vector{1, 0, 0}));  // the mean it took away
  EXPECT_EQ(objects_[4].Points.At(0).x, 3.0F);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(objects_[4].Points.At(i).x, -1.0F);
  EXPECT_EQ(objects_[4].Pos, (Vector{5, 5, 5}));

  // With one point the mean is the point itself, which therefore lands on the origin.
  AllocPoints(objects_, 6, 0);
  SetPoint(objects_, 6, 0, 2, -3, 4, 0, "");
  EXPECT_EQ(CenterObject(objects_[6]), (Vector{2, -3, 4}));
  EXPECT_EQ(objects_[6].Points.At(0).x, 0.0F);
  EXPECT_EQ(objects_[6].Points.At(0).y, 0.0F);
  EXPECT_EQ(objects_[6].Points.At(0).z, 0.0F);
}

// Counts directed links, so a pair linked both ways would count twice and a self link once. An
// object that was never sized must not be passed.
int CountLinks(const SceneObject& o) {
  int count = 0;
  for (int j = 0; j <= o.Points.UBound(); ++j) {
    for (int k = 0; k <= o.Points.At(j).Links.UBound(); ++k) count += o.Points.At(j).Links.Get(k) ? 1 : 0;
  }
  return count;
}

class BuiltinSceneTest : public SceneOpsTest {
 protected:
  void SetUp() override { BuildScene(objects_); }
};

TEST_F(BuiltinSceneTest, FourObjectsWithTheirShape) {
  struct Expect {
    int slot;
    const char* name;
    int points, edges;
    bool visible;
  };
  // The floor's 112 is an 8 by 8 grid with each pair of neighbours linked in one direction only: 8
  // rows of 7 links plus 8 columns of 7.
  const Expect expected[] = {{0, "table", 8, 8, true},
                             {1, "floor", 64, 112, true},
                             {2, "cross", 7, 6, false},
                             {3, "viper", 6, 11, true}};
  for (const auto& e : expected) {
    const SceneObject& o = objects_[static_cast<std::size_t>(e.slot)];
    EXPECT_EQ(o.Name, e.name);
    EXPECT_EQ(o.Points.UBound() + 1, e.points) << e.name;
    EXPECT_EQ(CountLinks(o), e.edges) << e.name;
    EXPECT_EQ(o.Visible, e.visible) << e.name;
    for (int j = 0; j <= o.Points.UBound(); ++j) {
      EXPECT_EQ(o.Points.At(j).Links.UBound(), o.Points.UBound());
      EXPECT_FALSE(o.Points.At(j).Links.Get(j)) << "no self links";
    }
  }
  // The slots after the built-in four must be untouched, not merely hidden.
  for (int slot = 4; slot <= 100; ++slot) {
    EXPECT_FALSE(objects_[static_cast<std::size_t>(slot)].Visible);
    EXPECT_FALSE(objects_[static_cast<std::size_t>(slot)].Points.allocated());
  }
  EXPECT_EQ(objects_[2].Pos, (Vector{0, 0, 0}));
  EXPECT_EQ(objects_[3].Pos, (Vector{0, 0.3, 0}));
}

TEST_F(BuiltinSceneTest, TableAndCrossPointsAndEdges) {
  const SceneObject& table = objects_[0];
  EXPECT_TRUE(table.Points.At(0).Links.Get(4));
  EXPECT_TRUE(table.Points.At(7).Links.Get(4));
  EXPECT_EQ(table.Points.At(6).x, 1.0F);
  EXPECT_EQ(table.Points.At(6).y, 1.0F);
  EXPECT_EQ(table.Points.At(6).z, 1.0F);
  EXPECT_EQ(table.Points.At(0).Color, RGB(255, 255, 0));
  EXPECT_EQ(table.Points.At(4).Color, RGB(255, 0, 0));

  const SceneObject& cross = objects_[2];
  EXPECT_EQ(cross.Points.At(2).Label, "n");
  EXPECT_EQ(cross.Points.At(2).Color, RGB(255, 0, 0));
  EXPECT_EQ(cross.Points.At(3).Label, "L");
  EXPECT_EQ(cross.Points.At(3).Color, RGB(0, 0, 255));
  EXPECT_TRUE(cross.Points.At(2).Links.Get(0));
  EXPECT_TRUE(cross.Points.At(3).Links.Get(0));
  // The arms link to the centre and not back, which keeps the edge count at 6.
  EXPECT_FALSE(cross.Points.At(0).Links.Get(2));
  EXPECT_EQ(cross.Points.At(6).z, -1.0F);
}

TEST_F(BuiltinSceneTest, FloorGrid) {
  const SceneObject& floor = objects_[1];
  // Point i lies in column i % 8 and row i / 8, with x = -1 + 0.5 * column and z = -1 + 0.5 * row.
  // Point 9 is column 1, row 1, giving -0.5 for both.
  EXPECT_EQ(floor.Points.At(9).x, -0.5F);
  EXPECT_EQ(floor.Points.At(9).z, -0.5F);
  EXPECT_EQ(floor.Points.At(63).x, 2.5F);
  EXPECT_EQ(floor.Points.At(56).z, 2.5F);
  EXPECT_EQ(floor.Points.At(7).x, 2.5F);
  EXPECT_EQ(floor.Points.At(7).z, -1.0F);
  EXPECT_TRUE(floor.Points.At(7).Links.Get(15));
  EXPECT_FALSE(floor.Points.At(7).Links.Get(8));  // no wrap from the row's end
  EXPECT_TRUE(floor.Points.At(62).Links.Get(63));
  EXPECT_EQ(floor.Points.At(30).Color, RGB(32, 128, 0));
}

TEST_F(BuiltinSceneTest, ViperIsCentredInThirtyTwoBits) {
  // These are the positions after the mean is taken away. The y mean is 0.4 / 6 = 0.0666667, so
  // 0.2 becomes 0.1333333 and 0 becomes -0.0666667; the z mean is 5 / 6, so 1 becomes 0.1666667
  // and 0 becomes -0.8333333.
  const float expected[6][3] = {{0, -0.06666667F, -0.8333333F},  {-0.5F, -0.06666667F, 0.1666667F},
                                {-0.3F, 0.1333333F, 0.1666667F}, {0, -0.06666667F, 0.1666667F},
                                {0.3F, 0.1333333F, 0.1666667F},  {0.5F, -0.06666667F, 0.1666667F}};
  const SceneObject& viper = objects_[3];
  double sum[3] = {0, 0, 0};
  for (int p = 0; p < 6; ++p) {
    const ScenePoint& point = viper.Points.At(p);
    EXPECT_NEAR(point.x, expected[p][0], 5e-8) << p;
    EXPECT_NEAR(point.y, expected[p][1], 5e-8) << p;
    EXPECT_NEAR(point.z, expected[p][2], 5e-8) << p;
    EXPECT_EQ(point.Label, std::to_string(p));
    sum[0] += point.x;
    sum[1] += point.y;
    sum[2] += point.z;
  }
  // each stored value is the 32-bit float nearest the 64-bit difference
  const double mean_y = (2.0 * static_cast<double>(0.2F)) / 6.0;
  EXPECT_EQ(viper.Points.At(2).y, static_cast<float>(static_cast<double>(0.2F) - mean_y));
  EXPECT_EQ(viper.Points.At(0).z, static_cast<float>(0.0 - 5.0 / 6.0));
  // Each coordinate was rounded to a float on its own, so the sums need not cancel exactly and a
  // small tolerance is required.
  for (double s : sum) EXPECT_NEAR(s / 6.0, 0.0, 1e-7);
  EXPECT_TRUE(viper.Points.At(2).Links.Get(4));
  EXPECT_TRUE(viper.Points.At(5).Links.Get(3));
  EXPECT_FALSE(viper.Points.At(3).Links.Get(5));
}

}  // namespace
}  // namespace wireview
