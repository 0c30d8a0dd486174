#include "render/frame_commands.hpp"

#include "render/canvas.hpp"

namespace wireview {
void ReplayFrameBlock(const FrameBlock& block, Canvas& canvas) {
  const FrameCommand* const commands = block.commands.data();
  const std::size_t count = block.commands.size();
  for (std::size_t i = 0; i < count;) {
    const FrameCommand& c = commands[i];
    const std::size_t extent = FrameCommand::Extent(c.kind());
    // (a head cut off from its floats is not a call)
    if (count - i < extent) break;
    switch (c.kind()) {
      case FrameCommand::Kind::Width: canvas.SetDrawWidth(c.width()); break;
      case FrameCommand::Kind::Dot: canvas.PlotPoint(c.x1, c.y1, c.colour()); break;
      case FrameCommand::Kind::Line: canvas.DrawLine(c.x1, c.y1, c.x2, c.y2, c.colour()); break;
      case FrameCommand::Kind::Print: canvas.PrintLine(block.texts[c.payload()]); break;
      case FrameCommand::Kind::FloatLine: {
        const FrameLine l = LineAt(commands + i);
        canvas.DrawLine(l.x1, l.y1, l.x2, l.y2, l.colour);
        break;
      }
      case FrameCommand::Kind::DashedLine: {
        const FrameLine l = LineAt(commands + i);
        canvas.DrawDashedLine(l.x1, l.y1, l.x2, l.y2, l.colour, l.phase);
        break;
      }
      case FrameCommand::Kind::More: break;
    }
    i += extent;
  }
}

}  // namespace wireview
