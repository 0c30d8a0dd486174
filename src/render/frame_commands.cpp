#include "render/frame_commands.hpp"

#include "render/canvas.hpp"

namespace wireview {
namespace {

// `v` as a 16-bit number that is the same float again, bit for bit.
bool Whole16(float v, std::int16_t& out) {
  if (!(v >= -32768.0F && v <= 32767.0F)) return false;
  out = static_cast<std::int16_t>(v);
  return std::bit_cast<std::uint32_t>(static_cast<float>(out)) == std::bit_cast<std::uint32_t>(v);
}

}  // namespace

void AppendLine(FrameBlock& block, float x1, float y1, float x2, float y2, Colour colour) {
  const auto payload = static_cast<std::uint32_t>(colour);
  std::int16_t ix1 = 0;
  std::int16_t iy1 = 0;
  std::int16_t ix2 = 0;
  std::int16_t iy2 = 0;
  if (Whole16(x1, ix1) && Whole16(y1, iy1) && Whole16(x2, ix2) && Whole16(y2, iy2)) {
    block.commands.push_back(FrameCommand::Make(FrameCommand::Kind::Line, payload, ix1, iy1, ix2, iy2));
    return;
  }
  block.commands.push_back(FrameCommand::MakeFloats(FrameCommand::Kind::FloatLine, payload, x1, y1));
  block.commands.push_back(FrameCommand::MakeFloats(FrameCommand::Kind::More, 0, x2, y2));
}

void AppendDashedLine(FrameBlock& block, float x1, float y1, float x2, float y2, Colour colour, float phase) {
  block.commands.push_back(
      FrameCommand::MakeFloats(FrameCommand::Kind::DashedLine, static_cast<std::uint32_t>(colour), x1, y1));
  block.commands.push_back(FrameCommand::MakeFloats(FrameCommand::Kind::More, 0, x2, y2));
  block.commands.push_back(FrameCommand::MakeFloats(FrameCommand::Kind::More, 0, phase, 0.0F));
}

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
