/*
 * Checks which file names count as models, how a folder's models are listed, and how a step
 * forward or back finds the next one. The name check is a plain table that needs no disk. The
 * other tests run on a scratch folder, which the fixture fills with models and decoys before each
 * of them. Expected indexes count from zero in the sorted list a.obj, b.off, c.STL, so a model
 * added to the fixture shifts them.
 */
#include "app/folder_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/scratch.hpp"

namespace wireview {
namespace {

namespace fs = std::filesystem;
using test_support::WriteFile;

TEST(ModelFileNameTest, TheExtensionsTheViewerOpensInAnyCase) {
  struct Case {
    const char* name;
    bool model;
  };
  const Case cases[] = {
      {"bunny.obj", true},
      {"BUNNY.OBJ", true},
      {"a.b.Ply", true},
      {"scene.wvs", true},
      {"x.gltf", true},
      {"x.glb", true},
      {"part.mesh.xml", true},
      {"notes.txt", false},
      {"obj", false},
      {".obj", false},
      {"bunny.", false},
      {"bunny.obj.bak", false},
      {"CMakeLists.txt", false},
      {"a.objx", false},
      {"a.ob", false},
      {"", false},
  };
  // EXPECT lets the loop go on after a mismatch, and the streamed name tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(IsModelFileName(c.name), c.model) << c.name;
}

// A folder of three models among files that are none: a text file, a
// hidden model, a folder named like a model and a link to nothing.
class FolderFilesTest : public test_support::ScratchTest {
 protected:
  FolderFilesTest() : ScratchTest("wireview-folder-") {}
  void SetUp() override {
    // The base goes first, as the files below are written into its dir_.
    ScratchTest::SetUp();
    // The content is no valid model in any format, so the listing has to go by name.
    for (const char* name : {"b.off", "a.obj", "c.STL", "readme.txt", ".hidden.obj", "Makefile"}) {
      WriteFile(dir_ / name, "x");
    }
    // This folder and the link below have names that pass the name check, so the listing must also
    // look at what the entry is.
    fs::create_directory(dir_ / "folder.ply");
    fs::create_symlink(dir_ / "missing.obj", dir_ / "dangling.obj");
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
};

TEST_F(FolderFilesTest, TheModelsInNameOrder) {
  const auto names = ModelFilesIn(dir_.string());
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<std::string>{"a.obj", "b.off", "c.STL"}));
  EXPECT_FALSE(ModelFilesIn((dir_ / "no such folder").string()));
}

TEST_F(FolderFilesTest, PlacesAndStepsWrapAroundAtTheEnds) {
  struct Case {
    const char* from;
    int step;
    const char* to;  // nullptr: none
    std::size_t index;
  };
  // A start that is not listed takes the gap where its name would sort. ab.obj falls between a.obj
  // and b.off, so +1 gives index 1 and -1 gives index 0. 0.obj sorts before them all, so -1 wraps
  // to index 2.
  const Case cases[] = {
      {"a.obj", 1, "b.off", 1},
      {"b.off", 1, "c.STL", 2},
      {"c.STL", 1, "a.obj", 0},
      {"a.obj", -1, "c.STL", 2},
      {"c.STL", -1, "b.off", 1},
      {"b.off", -1, "a.obj", 0},
      // Not among them: from where its name would stand.
      {"ab.obj", 1, "b.off", 1},
      {"ab.obj", -1, "a.obj", 0},
      {"readme.txt", 1, "a.obj", 0},
      {"0.obj", -1, "c.STL", 2},
      {"A.obj", 1, "a.obj", 0},
  };
  for (const Case& c : cases) {
    const auto place = StepInFolder(Path(c.from), c.step);
    // Stops the test on an empty result, which the lines below would otherwise dereference.
    ASSERT_TRUE(place) << c.from << " " << c.step;
    EXPECT_EQ(place->path, Path(c.to)) << c.from << " " << c.step;
    EXPECT_EQ(place->index, c.index) << c.from << " " << c.step;
    EXPECT_EQ(place->count, 3U);
  }
  const auto place = PlaceInFolder(Path("c.STL"));
  ASSERT_TRUE(place);
  EXPECT_EQ(place->index, 2U);
  EXPECT_EQ(place->count, 3U);
  // Asking for a place is stricter than stepping: readme.txt can be stepped from, yet has no place
  // of its own.
  EXPECT_FALSE(PlaceInFolder(Path("readme.txt")));
  EXPECT_FALSE(PlaceInFolder(Path(".hidden.obj")));
}

TEST_F(FolderFilesTest, AFolderWithoutModelsHasNothingToStepTo) {
  for (const char* name : {"a.obj", "b.off", "c.STL"}) fs::remove(dir_ / name);
  EXPECT_FALSE(StepInFolder(Path("a.obj"), 1));
  // A missing folder gives the same empty result as one without models.
  EXPECT_FALSE(StepInFolder((dir_ / "gone" / "a.obj").string(), 1));
}

}  // namespace
}  // namespace wireview
