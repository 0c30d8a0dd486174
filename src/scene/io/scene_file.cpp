#include "scene/io/scene_file.hpp"

#include <cerrno>

#include "io/output_buffer.hpp"
#include "io/output_file.hpp"
#include "scene/io/scene_text.hpp"

namespace wireview {

std::optional<std::string> WriteSceneFile(const Scene& scene, const std::string& path) {
  const auto cannot = [&](int error) {
    return "cannot write " + (path == "-" ? std::string("the scene to standard output") : path) + ": " +
           ErrorText(error);
  };
  OutputFile file;
  if (path == "-") {
    file.OpenStandardOutput();
  } else if (const int failed = file.Open(path); failed != 0) {
    return cannot(failed);
  }
  OutputBuffer buffer(file);
  WriteSceneText(scene, buffer);
  buffer.Flush();
  int failed = buffer.error();
  // A reader of standard output that goes away early (| head) has what it
  // wanted: the rest is dropped and nothing failed. A named FIFO whose reader
  // goes away is a failed output like any other.
  if (failed == EPIPE && file.kind() == OutputKind::Descriptor) return std::nullopt;
  if (failed == 0) {
    failed = file.Commit();
  } else {
    file.Discard();
  }
  if (failed != 0) return cannot(failed);
  return std::nullopt;
}

}  // namespace wireview
