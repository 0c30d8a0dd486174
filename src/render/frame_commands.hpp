#pragma once

// A block of a frame's canvas calls as data: what the parallel frame emits
// for a run of consecutive points, and what a canvas takes whole (the trace
// formats it, the picture draws it in bands; render/canvas.hpp).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "math/colour.hpp"

namespace wireview {

class Canvas;

// One canvas call of a frame in 12 bytes: SetDrawWidth(x1); PlotPoint(x1,
// y1, colour); DrawLine(x1, y1, x2, y2, colour); or PrintLine of the block's
// text number `payload`. A frame draws at whole 16-bit positions only, and
// its colours are 0 to kMaxColour, 24 bits, which leave the top byte for the
// kind.
struct FrameCommand {
  enum class Kind : std::uint8_t { Width, Dot, Line, Print };

  std::int16_t x1 = 0;
  std::int16_t y1 = 0;
  std::int16_t x2 = 0;
  std::int16_t y2 = 0;
  std::uint32_t payload_kind = 0;

  static FrameCommand Make(Kind kind, std::uint32_t payload, std::int16_t x1 = 0, std::int16_t y1 = 0,
                           std::int16_t x2 = 0, std::int16_t y2 = 0) {
    return FrameCommand{x1, y1, x2, y2, (payload & 0xFFFFFFU) | static_cast<std::uint32_t>(kind) << 24};
  }
  Kind kind() const { return static_cast<Kind>(payload_kind >> 24); }
  std::uint32_t payload() const { return payload_kind & 0xFFFFFFU; }
  Colour colour() const { return static_cast<Colour>(payload()); }
  std::int16_t width() const { return x1; }
};
static_assert(sizeof(FrameCommand) == 12);

// Consecutive canvas calls of one frame, in order: the commands and the texts
// their print commands name. The texts are views of the scene's labels, valid
// while the frame is drawn. The lists keep their memory from frame to frame.
struct FrameBlock {
  std::vector<FrameCommand> commands;
  std::vector<std::string_view> texts;
  // A print command's text is not empty: the block has text to draw.
  bool has_text = false;

  void Clear() {
    commands.clear();
    texts.clear();
    has_text = false;
  }
};

// Makes the block's calls on `canvas`, one by one, in order.
void ReplayFrameBlock(const FrameBlock& block, Canvas& canvas);

}  // namespace wireview
