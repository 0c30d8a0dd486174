// A scene written to a file is the native text, whole, or a one-line reason
// with the name kept as it was.
#include "scene/io/scene_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "scene/builtin.hpp"
#include "scene/io/scene_text.hpp"
#include "support/scratch.hpp"

namespace wireview {
namespace {

namespace fs = std::filesystem;

class SceneFileTest : public test_support::ScratchTest {
 protected:
  SceneFileTest() : ScratchTest("wireview-scene-file-") {}
};

TEST_F(SceneFileTest, TheFileHoldsTheNativeTextOrKeepsWhatItHeld) {
  const std::unique_ptr<Scene> scene = BuiltinScene();
  std::ostringstream text;
  WriteSceneText(*scene, text);
  const fs::path file = dir_ / "scene.wvs";
  // Seeding the file with other content makes the comparison below prove replacement: a write that
  // appended, or left the file alone, would not match.
  test_support::WriteFile(file, "old");
  ASSERT_EQ(WriteSceneFile(*scene, file.string()), std::nullopt);
  EXPECT_TRUE(test_support::ReadFile(file) == text.str());

  struct Case {
    std::string path;
    std::string error;
  };
  // A parent directory that is missing, a directory as the target, and a device that can be opened
  // but refuses the data. The last one is noticed only if the writer checks the stream after the
  // text has been flushed, not just after opening.
  const Case cases[] = {
      {(dir_ / "no" / "such.wvs").string(),
       "cannot write " + (dir_ / "no" / "such.wvs").string() + ": No such file or directory"},
      {dir_.string(), "cannot write " + dir_.string() + ": Is a directory"},
      {"/dev/full", "cannot write /dev/full: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(WriteSceneFile(*scene, c.path), std::optional<std::string>(c.error));
  }
  // None of the failing calls named this file, so it must still hold the scene.
  EXPECT_TRUE(test_support::ReadFile(file) == text.str());
}

}  // namespace
}  // namespace wireview
