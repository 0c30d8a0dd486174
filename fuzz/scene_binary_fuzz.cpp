// The scene's binary payload reader over arbitrary bytes. Whatever it
// accepts, written again, must be exactly the bytes it consumed, read back to
// the same table to the bit, faces included, and save as native text that
// reads back to the same table too; its faces are each of three different
// points of their object, each once. Whatever it refuses must name a reason
// and give no table. Progress only ever counts up. Small caps keep each input
// fast.

#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_check.hpp"
#include "scene/io/scene_binary.hpp"
#include "scene/io/scene_text.hpp"
#include "scene_checks.hpp"
#include "support/scene_equal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace wireview;
  const SceneReadLimits limits{200000, 200000, 200000};
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::istringstream in(input);
  long last_progress = 0;
  const SceneReadResult first = ReadSceneBinary(
      in,
      [&](long points) {
        FUZZ_CHECK(points >= last_progress);
        last_progress = points;
        return true;
      },
      limits);
  FUZZ_CHECK(first.line == 0);
  if (!first.ok()) {
    FUZZ_CHECK(!first.error.empty());
    FUZZ_CHECK(first.scene == nullptr);
    return 0;
  }
  FUZZ_CHECK(first.error.empty());
  CheckSceneFaces(*first.scene);
  const auto consumed = static_cast<std::size_t>(in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in));
  FUZZ_CHECK(consumed <= input.size());

  std::ostringstream written;
  WriteSceneBinary(*first.scene, written);
  FUZZ_CHECK(written.str() == input.substr(0, consumed));
  std::istringstream again(written.str());
  const SceneReadResult second = ReadSceneBinary(again, {}, limits);
  FUZZ_CHECK(second.ok());
  FUZZ_CHECK(SceneDifference(first.scene->Objects, second.scene->Objects).empty());

  std::stringstream text;
  WriteSceneText(*first.scene, text);
  const SceneReadResult native = ReadSceneText(text, {}, limits);
  FUZZ_CHECK(native.ok());
  FUZZ_CHECK(SceneDifference(first.scene->Objects, native.scene->Objects).empty());
  return 0;
}
