/*
 * Turns a recorded block back into canvas calls in their recorded order, which matters because a
 * width applies to the dots and lines after it.
 */
#include "render/frame_commands.hpp"

#include "render/canvas.hpp"

namespace wireview {

void ReplayFrameBlock(const FrameBlock& block, Canvas& canvas) {
  for (const FrameCommand& c : block.commands) {
    switch (c.kind()) {
      case FrameCommand::Kind::Width: canvas.SetDrawWidth(c.width()); break;
      case FrameCommand::Kind::Dot: canvas.PlotPoint(c.x1, c.y1, c.colour()); break;
      case FrameCommand::Kind::Line: canvas.DrawLine(c.x1, c.y1, c.x2, c.y2, c.colour()); break;
      // Here the payload is an index, not a colour, and must be below this block's texts.size().
      case FrameCommand::Kind::Print: canvas.PrintLine(block.texts[c.payload()]); break;
    }
  }
}

}  // namespace wireview
