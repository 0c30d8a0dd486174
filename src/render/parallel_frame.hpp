#pragma once

#include <cstddef>
#include <memory>

#include "camera/camera.hpp"
#include "render/canvas.hpp"
#include "render/frame_lines.hpp"
#include "render/message_sink.hpp"
#include "render/project.hpp"
#include "scene/scene.hpp"
#include "support/thread_limits.hpp"

namespace wireview {

// How a frame is cut: points to a strip, dots and edges to a block at the
// most (1 to 4096), and to a chunk of blocks at the most (at least 1). Any
// cutting draws the same frame.
struct FrameBlocking {
  std::size_t strip_points = 0;  // 0: chosen from the frame's size and the threads
  std::size_t block_units = 4096;
  std::size_t chunk_units = std::size_t{1} << 17;
};

// How a parallel frame runs, fixed when it is made.
struct FrameOptions {
  // Frames with fewer visible points than this are run by RenderFrame.
  std::size_t min_points = 64;
  FrameBlocking blocking;
  // The path the projections take (the same bits whichever it is).
  ProjectionPath path = DefaultProjectionPath();
};

// How a frame was run: by RenderFrame from the start (too small, or on one
// thread), in blocks throughout, or in blocks up to a place from which it
// went on in order (or by RenderFrame, for a basis that cannot be built).
enum class FrameWay { Sequential, Parallel, FellBack };

// RenderFrame run on several threads, with exactly its result: the same
// canvas calls in the same order and the same camera afterwards. Both run the
// frame's one set of steps (render/frame_steps.hpp); this one runs them in
// blocks.
//
// The basis is built once, on a copy of the camera. Every dot of the frame is
// projected first, in strips of consecutive points, since a projection
// depends only on the basis, the object and the point. Then the frame's dots
// and edges are cut into blocks of consecutive ones, and each block projects
// its segment ends and emits its canvas calls as frame commands
// (render/frame_commands.hpp), which the canvas takes whole: the trace
// formats a block's text and the picture sorts its dots and lines into bands
// on the block's own thread, and the blocks are joined in order. A screen
// coordinate that does not convert keeps the previous one: each block notes
// what it leaves behind, and one in which such a kept value comes from before
// it is emitted once the values carried into it are known. A huge frame is
// made and drawn a chunk of blocks at a time, so its memory stays that of a
// chunk.
//
// The range-error box must appear where the sequential frame shows it, and a
// segment end or colour that does not convert keeps a value from before,
// which the blocks do not carry: from the first block in which either would
// happen, the frame goes on in order, with the values carried to that block,
// as the sequential frame would. A frame whose basis cannot be built is run
// by RenderFrame from the camera as it was, as is a frame too small to gain
// from threads.
//
// Buffers are kept from frame to frame and grow only with the scene, up to
// the size of a chunk.
class ParallelFrame {
 public:
  explicit ParallelFrame(int threads, const FrameOptions& options = {});
  ~ParallelFrame();
  ParallelFrame(const ParallelFrame&) = delete;
  ParallelFrame& operator=(const ParallelFrame&) = delete;

  // `lines` as RenderFrame takes it; its sequential working memory is used
  // only where the frame runs in order. Returns how the frame was run.
  FrameWay Render(SceneTable& objects, CameraState& camera, Canvas& canvas, MessageSink& messages,
                  bool labels, const FrameLines& lines = {});

  int threads() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wireview
