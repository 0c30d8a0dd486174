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
  bool faces = false;
  for (const SceneObject& object : first.scene->Objects) {
    faces = faces || !object.faces.empty();
    if (object.faces.empty()) continue;
    FUZZ_CHECK(object.Points.allocated());
    const auto last = static_cast<std::int16_t>(object.Points.size() - 1);
    for (const Face& face : object.faces) {
      FUZZ_CHECK(face.a >= 0 && face.b >= 0 && face.c >= 0);
      FUZZ_CHECK(face.a <= last && face.b <= last && face.c <= last);
      FUZZ_CHECK(face.a != face.b && face.b != face.c && face.a != face.c);
    }
    // The plain quadratic rule, on lists small enough for it.
    if (object.faces.size() <= 2000) FUZZ_CHECK(FacesOnceReference(object.faces) == object.faces);
  }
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
