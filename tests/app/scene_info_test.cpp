/*
 * Checks the pieces of the viewer's info line: the counts of a scene, the name of its format and
 * the text that joins them. CountScene and FormatOfScene supply what InfoLine takes, and the last
 * case uses the built-in scene's own totals, 78 points and 131 edges.
 */
#include "app/scene_info.hpp"

#include <gtest/gtest.h>

#include "scene/builtin.hpp"

namespace wireview {
namespace {

TEST(SceneInfoTest, CountsWhatTheFrameDraws) {
  // The built-in scene: the table (8 points, 8 edges), the floor grid (64,
  // 112) and the viper (6, 11) are visible; the axis cross is hidden.
  SceneTable objects;
  BuildScene(objects);
  const SceneCounts counts = CountScene(objects);
  // The hidden axis cross is left out of all three counts.
  EXPECT_EQ(counts.objects, 3U);
  EXPECT_EQ(counts.points, 8U + 64U + 6U);
  EXPECT_EQ(counts.edges, 8U + 112U + 11U);
  EXPECT_EQ(CountScene(SceneTable{}).objects, 0U);
}

// The flag for native content wins over the extension, so "scene.txt" is still a wireview scene. A
// leading dot starts no extension.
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
    std::optional<double> load_ms;
    const char* line;
  };
  // The counts are points, edges, objects. 2345 ms is shown in seconds as 2.35, and both a missing
  // and a negative time drop the last part.
  const Case cases[] = {
      {{1839, 5511, 1},
       123.4,
       "bunny.obj \u00b7 OBJ \u00b7 1,839 points \u00b7 5,511 edges \u00b7 1 object \u00b7 loaded in 123 ms"},
      {{1, 1, 2},
       2345.0,
       "bunny.obj \u00b7 OBJ \u00b7 1 point \u00b7 1 edge \u00b7 2 objects \u00b7 loaded in 2.35 s"},
      {{3309467, 0, 101},
       std::nullopt,
       "bunny.obj \u00b7 OBJ \u00b7 3,309,467 points \u00b7 0 edges \u00b7 101 objects"},
      {{0, 0, 0}, -1.0, "bunny.obj \u00b7 OBJ \u00b7 0 points \u00b7 0 edges \u00b7 0 objects"},
  };
  for (const Case& c : cases) EXPECT_EQ(InfoLine("bunny.obj", "OBJ", c.counts, c.load_ms), c.line);
  // An empty format drops its separator too.
  EXPECT_EQ(InfoLine("built-in scene", "", {78, 131, 3}, std::nullopt),
            "built-in scene \u00b7 78 points \u00b7 131 edges \u00b7 3 objects");
}

}  // namespace
}  // namespace wireview
