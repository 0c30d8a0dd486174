#include "scene/io/scene_file.hpp"

#include "io/output_buffer.hpp"
#include "io/output_file.hpp"
#include "scene/io/scene_text.hpp"

namespace wireview {

bool WriteSceneFile(const Scene& scene, const std::string& path, std::string& error) {
  const std::string where = path == "-" ? "the scene to standard output" : path;
  OutputFile file;
  if (path == "-") {
    file.OpenStandardOutput();
  } else if (const int failed = file.Open(path); failed != 0) {
    error = "cannot write " + where + ": " + ErrorText(failed);
    return false;
  }
  OutputBuffer buffer(file);
  WriteSceneText(scene, buffer);
  buffer.Flush();
  int failed = buffer.error();
  if (failed == 0) {
    failed = file.Commit();
  } else {
    file.Discard();
  }
  if (failed != 0) {
    error = "cannot write " + where + ": " + ErrorText(failed);
    return false;
  }
  return true;
}

}  // namespace wireview
