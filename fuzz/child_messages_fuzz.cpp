// What the import child tells its parent, over arbitrary bytes: the parent's
// reader must end every input in one of its ways without a crash, a scene
// only when the whole output is one, never more warnings or notes than it
// allows. Whatever it accepts, said again by the child's writer (the
// warnings and the notes, then the reason or the scene), must read back to
// the same warnings, notes and reason or scene, to the bit. Small caps keep
// each input fast.

#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_check.hpp"
#include "import/child_protocol.hpp"
#include "support/scene_equal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace wireview;
  const SceneReadLimits limits{200000, 200000, 200000};
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  double last = 0.0;
  const ChildMessages first = ReadChildMessages(
      in,
      [&](double fraction) {
        FUZZ_CHECK(fraction >= 0.0 && fraction <= 1.0);
        last = fraction;
        return true;
      },
      limits);
  FUZZ_CHECK(first.read.warnings.size() <= kMaxChildWarnings);
  FUZZ_CHECK(first.read.notes.size() <= kMaxChildNotes);
  using End = ChildMessages::End;
  FUZZ_CHECK(first.end != End::Cancelled);
  FUZZ_CHECK((first.end == End::Scene) == (first.read.scene != nullptr));
  if (first.end != End::Scene && first.end != End::Error) {
    if (first.end == End::Malformed) FUZZ_CHECK(!first.read.error.empty());
    return 0;
  }
  std::ostringstream again;
  OutputBuffer again_buffer(again);
  ChildMessageWriter writer(again_buffer);
  writer.Progress(last);
  for (const std::string& warning : first.read.warnings) writer.Warning(warning);
  for (const std::string& note : first.read.notes) writer.Note(note);
  if (first.end == End::Error) {
    writer.Error(first.read.error);
  } else {
    writer.Scene(*first.read.scene);
  }
  std::istringstream back(again.str());
  const ChildMessages second = ReadChildMessages(back, {}, limits);
  FUZZ_CHECK(second.end == first.end);
  FUZZ_CHECK(second.read.warnings == first.read.warnings);
  FUZZ_CHECK(second.read.notes == first.read.notes);
  FUZZ_CHECK(second.read.error == first.read.error);
  if (first.end == End::Scene) {
    FUZZ_CHECK(SceneDifference(first.read.scene->Objects, second.read.scene->Objects).empty());
  }
  return 0;
}
