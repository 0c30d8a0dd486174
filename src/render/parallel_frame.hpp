#pragma once

#include <cstddef>
#include <memory>

#include "camera/camera.hpp"
#include "render/canvas.hpp"
#include "render/message_sink.hpp"
#include "scene/scene.hpp"
#include "support/thread_limits.hpp"

namespace wireview {

// RenderFrame run on several threads, with exactly its result: the same
// canvas calls in the same order and the same camera afterwards.
//
// The basis is built once, on a copy of the camera; then every dot and
// segment end of the frame is projected and converted to screen positions in
// parallel, since a projection depends only on the basis, the object and the
// point. What depends on order runs after that, in sequence: a screen
// coordinate that did not convert keeps the previous one, the on-area tests,
// and the canvas calls. The range-error box must appear where the
// sequential frame shows it, and a segment end or colour that does not
// convert keeps a value from before: a frame in which either would happen,
// or whose basis cannot be built, is run by RenderFrame from the camera as it
// was, as is a frame too small to gain from threads.
//
// Buffers are kept from frame to frame and grow only with the scene.
class ParallelFrame {
 public:
  // How the last frame was run.
  enum class Way { Sequential, Parallel, FellBack };

  explicit ParallelFrame(int threads);
  ~ParallelFrame();
  ParallelFrame(const ParallelFrame&) = delete;
  ParallelFrame& operator=(const ParallelFrame&) = delete;

  void Render(SceneTable& objects, CameraState& camera, Canvas& canvas, MessageSink& messages, bool labels);

  int threads() const;
  // Frames with fewer visible points than this are run by RenderFrame.
  void SetMinPoints(std::size_t points);
  Way last_way() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wireview
