/*
 * Instantiates the header's block decoder for Canvas, whose full type it needs.
 */
#include "render/frame_commands.hpp"

#include "render/canvas.hpp"

namespace wireview {
void ReplayFrameBlock(const FrameBlock& block, Canvas& canvas) { ForEachFrameCall(block, canvas); }

}  // namespace wireview
