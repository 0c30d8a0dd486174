/*
 * Checks the pieces of the viewer's information line and then the line itself: the counts of a
 * scene, the name of its format and the wording of the drawing style. The first tests cover the
 * pieces, while the table in TheLine feeds made-up counts straight to InfoLine and compares the
 * full text. Any change to wording, separators or rounding therefore shows up there.
 */
#include "app/scene_info.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scene/builtin.hpp"

namespace wireview {
namespace {

TEST(SceneInfoTest, CountsWhatTheFrameDraws) {
  // The built-in scene: the table (8 points, 8 edges), the floor grid (64,
  // 112) and the viper (6, 11) are visible; the axis cross is hidden.
  SceneTable objects;
  BuildScene(objects);
  const SceneCounts counts = CountScene(objects);
  EXPECT_EQ(counts.objects, 3U);
  EXPECT_EQ(counts.points, 8U + 64U + 6U);
  EXPECT_EQ(counts.edges, 8U + 112U + 11U);
  // An empty table is valid input and counts as zero.
  EXPECT_EQ(CountScene(SceneTable{}).objects, 0U);
}

// The flag says whether the content is native, and it wins over the extension: scene.txt with true
// is a wireview scene. Otherwise the part after the last dot counts, and a name without a stem or
// without a dot gives an empty format.
TEST(SceneInfoTest, FormatsByExtensionAndTheNativeByItsContent) {
  EXPECT_EQ(FormatOfScene("bunny.obj", false), "OBJ");
  EXPECT_EQ(FormatOfScene("a.b.gltf", false), "GLTF");
  EXPECT_EQ(FormatOfScene("scene.txt", true), "wireview scene");
  EXPECT_EQ(FormatOfScene("model", false), "");
  EXPECT_EQ(FormatOfScene(".obj", false), "");
}

TEST(SceneInfoTest, TheLine) {
  struct Case {
    SceneCounts counts;
    // With no value, or a negative one, the line leaves out its "loaded in" part.
    std::optional<double> load_ms;
    DrawingStyle style;
    const char* line;
  };
  // Counts are given as points, edges, objects and the file's own vertices. Without the last, the
  // line says "points on screen" instead of "vertices". Times change unit with size: 123.4 gives
  // "123 ms", 2345.0 gives "2.35 s".
  const Case cases[] = {
      {{1839, 5511, 1, 1839},
       123.4,
       {},
       "bunny.obj \u00b7 OBJ \u00b7 1,839 vertices \u00b7 5,511 edges \u00b7 1 object \u00b7 loaded in 123 "
       "ms "
       "\u00b7 hidden lines shown \u00b7 all edges"},
      {{1, 1, 2, 1},
       2345.0,
       {.edges = EdgeMode::Outline, .hidden = HiddenMode::Remove},
       "bunny.obj \u00b7 OBJ \u00b7 1 vertex \u00b7 1 edge \u00b7 2 objects \u00b7 loaded in 2.35 s \u00b7 "
       "hidden lines removed \u00b7 outline"},
      // Objects repeat the points they share: the file's own vertices are
      // fewer than the points on screen.
      {{3309467, 0, 101, 3200000},
       std::nullopt,
       {.edges = EdgeMode::Feature, .hidden = HiddenMode::Dash},
       "bunny.obj \u00b7 OBJ \u00b7 3,200,000 vertices \u00b7 0 edges \u00b7 101 objects \u00b7 hidden lines "
       "dashed \u00b7 feature edges"},
      {{0, 0, 0},
       -1.0,
       {},
       "bunny.obj \u00b7 OBJ \u00b7 0 points on screen \u00b7 0 edges \u00b7 0 objects \u00b7 hidden lines "
       "shown "
       "\u00b7 "
       "all edges"},
  };
  for (const Case& c : cases) EXPECT_EQ(InfoLine("bunny.obj", "OBJ", c.counts, c.load_ms, c.style), c.line);
  // An empty format drops its part along with the separator, so the count follows the name
  // directly.
  EXPECT_EQ(
      InfoLine("built-in scene", "", {78, 131, 3}, std::nullopt, {}),
      "built-in scene \u00b7 78 points on screen \u00b7 131 edges \u00b7 3 objects \u00b7 hidden lines shown "
      "\u00b7 all edges");
}

TEST(SceneInfoTest, EveryStyleHasItsOwnName) {
  // Each of the nine styles is told apart; the crease angle is no part of it.
  std::vector<std::string> names;
  for (const EdgeMode edges : {EdgeMode::All, EdgeMode::Feature, EdgeMode::Outline})
    for (const HiddenMode hidden : {HiddenMode::Show, HiddenMode::Remove, HiddenMode::Dash})
      names.push_back(StyleText({.edges = edges, .hidden = hidden, .crease_degrees = 10.0}));
  // std::unique drops only equal neighbours, so the names are sorted first. A result equal to
  // end() means that none was dropped.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  EXPECT_EQ(StyleText({.edges = EdgeMode::Outline, .hidden = HiddenMode::Remove, .crease_degrees = 10.0}),
            "hidden lines removed \u00b7 outline");
}

}  // namespace
}  // namespace wireview
