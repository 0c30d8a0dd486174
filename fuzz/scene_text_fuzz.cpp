// The native scene reader over arbitrary bytes. Whatever it accepts, written
// back and read again, must be the same scene to the bit, faces included, and
// written again the same text; its faces are each of three different points
// of their object, each once, and the text is version 3 exactly when there
// are faces. Whatever it refuses must name a reason. Small caps keep each
// input fast.

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "scene/io/scene_text.hpp"
#include "scene_checks.hpp"
#include "support/scene_equal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace wireview;
  const SceneReadLimits limits{200000, 200000, 200000};
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  const SceneReadResult first = ReadSceneText(in, {}, limits);
  if (!first.ok()) {
    FUZZ_CHECK(!first.error.empty());
    FUZZ_CHECK(first.scene == nullptr);
    return 0;
  }
  FUZZ_CHECK(first.error.empty());
  const bool faces = CheckSceneFaces(*first.scene);
  std::ostringstream written;
  WriteSceneText(*first.scene, written);
  const bool styled = first.scene->style != SceneStyle{};
  const std::string_view header = styled  ? kSceneTextHeader
                                  : faces ? kSceneTextHeaderWithFaces
                                          : kSceneTextHeaderWithoutFaces;
  FUZZ_CHECK(written.str().compare(0, header.size() + 1, std::string(header) + "\n") == 0);
  std::istringstream again(written.str());
  const SceneReadResult second = ReadSceneText(again, {}, limits);
  FUZZ_CHECK(second.ok());
  FUZZ_CHECK(SceneDifference(first.scene->Objects, second.scene->Objects).empty());
  FUZZ_CHECK(first.scene->flight_slot == second.scene->flight_slot);
  FUZZ_CHECK(first.scene->style == second.scene->style);
  std::ostringstream rewritten;
  WriteSceneText(*second.scene, rewritten);
  FUZZ_CHECK(rewritten.str() == written.str());
  return 0;
}
