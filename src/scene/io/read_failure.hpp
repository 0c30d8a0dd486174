#pragma once

#include <memory>
#include <new>
#include <string>
#include <utility>

#include "scene/io/scene_read.hpp"

namespace wireview {

// A fault found in a scene being read, with its reason. A reader of scene
// files and payloads throws it where it finds the fault, however deep in the
// parse, and turns it into its result with ReadWholeScene: it never leaves a
// reader. It is no std::exception, so that nothing else takes it for one of
// its own.
struct SceneReadFailure {
  std::string reason;
};

[[noreturn]] inline void FailRead(std::string reason) { throw SceneReadFailure{std::move(reason)}; }

// Runs `read`, which fills `scene`, and gives the scene when it ran to its
// end; otherwise the reason it failed with, or that memory ran out, and no
// scene at all.
template <typename Read>
SceneReadResult ReadWholeScene(std::unique_ptr<Scene>& scene, Read&& read) {
  SceneReadResult result;
  try {
    read();
    result.scene = std::move(scene);
  } catch (const SceneReadFailure& failure) {
    result.error = failure.reason;
  } catch (const std::bad_alloc&) {
    result.error = "not enough memory for the scene";
  }
  return result;
}

}  // namespace wireview
