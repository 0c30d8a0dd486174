#pragma once

// A block of a frame's canvas calls as data: what the parallel frame emits
// for a run of consecutive points, and what a canvas takes whole (the trace
// formats it, the picture draws it in bands; render/canvas.hpp).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "math/colour.hpp"
#include "support/prefetch.hpp"

namespace wireview {

class Canvas;

// One canvas call of a frame in 12 bytes, or the head of one that takes
// more. The colours are 0 to kMaxColour, 24 bits, which leave the top byte
// for the kind.
//
//   Width      SetDrawWidth(x1)
//   Dot        PlotPoint(x1, y1, colour)
//   Line       DrawLine(x1, y1, x2, y2, colour), at whole 16-bit positions
//   Print      PrintLine of the block's text number `payload`
//   FloatLine  DrawLine(a, b, c, d, colour) at any float positions: the
//              head holds a and b (FirstFloat, SecondFloat), one More
//              command after it c and d
//   DashedLine DrawDashedLine(a, b, c, d, colour, phase): the head and one
//              More as for FloatLine, and a second More whose FirstFloat is
//              the phase
//   More       the floats of the command before it; no call of its own
//
// A float is kept bit for bit in two of the 16-bit fields (x1 and y1 hold
// the first, x2 and y2 the second), so that every value, -0 and NaN as well,
// is replayed as it was given. Whoever walks a block steps over a head's
// More commands with Extent.
struct FrameCommand {
  enum class Kind : std::uint8_t { Width, Dot, Line, Print, FloatLine, DashedLine, More };

  std::int16_t x1 = 0;
  std::int16_t y1 = 0;
  std::int16_t x2 = 0;
  std::int16_t y2 = 0;
  std::uint32_t payload_kind = 0;

  static FrameCommand Make(Kind kind, std::uint32_t payload, std::int16_t x1 = 0, std::int16_t y1 = 0,
                           std::int16_t x2 = 0, std::int16_t y2 = 0) {
    return FrameCommand{x1, y1, x2, y2, (payload & 0xFFFFFFU) | static_cast<std::uint32_t>(kind) << 24};
  }
  // A command that holds the floats `first` and `second`.
  static FrameCommand MakeFloats(Kind kind, std::uint32_t payload, float first, float second) {
    const auto a = std::bit_cast<std::uint32_t>(first);
    const auto b = std::bit_cast<std::uint32_t>(second);
    return Make(kind, payload, static_cast<std::int16_t>(a & 0xFFFFU), static_cast<std::int16_t>(a >> 16),
                static_cast<std::int16_t>(b & 0xFFFFU), static_cast<std::int16_t>(b >> 16));
  }
  Kind kind() const { return static_cast<Kind>(payload_kind >> 24); }
  std::uint32_t payload() const { return payload_kind & 0xFFFFFFU; }
  Colour colour() const { return static_cast<Colour>(payload()); }
  std::int16_t width() const { return x1; }
  float FirstFloat() const { return Float(x1, y1); }
  float SecondFloat() const { return Float(x2, y2); }

  // How many commands this one and its More commands take.
  static constexpr std::size_t Extent(Kind kind) {
    return kind == Kind::FloatLine ? 2 : kind == Kind::DashedLine ? 3 : 1;
  }

 private:
  static float Float(std::int16_t low, std::int16_t high) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(low)) |
                                static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16);
  }
};
static_assert(sizeof(FrameCommand) == 12);

// A line of a block at float ends, read from its head at commands[i] (a
// Line, FloatLine or DashedLine; the phase is 0 but for a DashedLine).
struct FrameLine {
  float x1, y1, x2, y2;
  Colour colour;
  float phase;
};
inline FrameLine LineAt(const FrameCommand* head) {
  const FrameCommand& c = head[0];
  if (c.kind() == FrameCommand::Kind::Line) {
    return FrameLine{static_cast<float>(c.x1),
                     static_cast<float>(c.y1),
                     static_cast<float>(c.x2),
                     static_cast<float>(c.y2),
                     c.colour(),
                     0.0F};
  }
  const float phase = c.kind() == FrameCommand::Kind::DashedLine ? head[2].FirstFloat() : 0.0F;
  return FrameLine{c.FirstFloat(),        c.SecondFloat(), head[1].FirstFloat(),
                   head[1].SecondFloat(), c.colour(),      phase};
}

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

// The frame's calls at float positions, appended to `block`: the call
// DrawLine(x1, y1, x2, y2, colour), as one Line command when all four ends
// are whole 16-bit numbers (bit for bit: -0 is not), else as a FloatLine and
// its More; and DrawDashedLine(x1, y1, x2, y2, colour, phase) as a
// DashedLine and its two More. `colour` is 0 to kMaxColour. Each allocates
// only when the list grows past its capacity, and fetches the list's memory
// ahead for writing, as it was last read by the canvas on other threads.
inline void AppendLine(FrameBlock& block, float x1, float y1, float x2, float y2, Colour colour) {
  PrefetchAppend(block.commands, 64);
  const auto payload = static_cast<std::uint32_t>(colour);
  // `v` as a 16-bit number that is the same float again, bit for bit.
  const auto whole = [](float v, std::int16_t& out) {
    if (!(v >= -32768.0F && v <= 32767.0F)) return false;
    out = static_cast<std::int16_t>(v);
    return std::bit_cast<std::uint32_t>(static_cast<float>(out)) == std::bit_cast<std::uint32_t>(v);
  };
  std::int16_t ix1 = 0;
  std::int16_t iy1 = 0;
  std::int16_t ix2 = 0;
  std::int16_t iy2 = 0;
  if (whole(x1, ix1) && whole(y1, iy1) && whole(x2, ix2) && whole(y2, iy2)) {
    block.commands.push_back(FrameCommand::Make(FrameCommand::Kind::Line, payload, ix1, iy1, ix2, iy2));
    return;
  }
  block.commands.push_back(FrameCommand::MakeFloats(FrameCommand::Kind::FloatLine, payload, x1, y1));
  block.commands.push_back(FrameCommand::MakeFloats(FrameCommand::Kind::More, 0, x2, y2));
}

inline void AppendDashedLine(FrameBlock& block, float x1, float y1, float x2, float y2, Colour colour,
                             float phase) {
  PrefetchAppend(block.commands, 64);
  block.commands.push_back(
      FrameCommand::MakeFloats(FrameCommand::Kind::DashedLine, static_cast<std::uint32_t>(colour), x1, y1));
  block.commands.push_back(FrameCommand::MakeFloats(FrameCommand::Kind::More, 0, x2, y2));
  block.commands.push_back(FrameCommand::MakeFloats(FrameCommand::Kind::More, 0, phase, 0.0F));
}

// The block's calls, decoded one by one in order and made on `calls`, which
// has a canvas's drawing calls: SetDrawWidth(w), PlotPoint(x, y, colour),
// DrawLine at whole 16-bit ends (a Line) and at float ends (a FloatLine),
// DrawDashedLine and PrintLine. A head cut off from its floats is not a call.
template <typename Calls>
void ForEachFrameCall(const FrameBlock& block, Calls& calls) {
  const FrameCommand* const commands = block.commands.data();
  const std::size_t count = block.commands.size();
  for (std::size_t i = 0; i < count;) {
    const FrameCommand& c = commands[i];
    const std::size_t extent = FrameCommand::Extent(c.kind());
    if (count - i < extent) break;
    switch (c.kind()) {
      case FrameCommand::Kind::Width: calls.SetDrawWidth(c.width()); break;
      case FrameCommand::Kind::Dot: calls.PlotPoint(c.x1, c.y1, c.colour()); break;
      case FrameCommand::Kind::Line: calls.DrawLine(c.x1, c.y1, c.x2, c.y2, c.colour()); break;
      case FrameCommand::Kind::Print: calls.PrintLine(block.texts[c.payload()]); break;
      case FrameCommand::Kind::FloatLine: {
        const FrameLine l = LineAt(commands + i);
        calls.DrawLine(l.x1, l.y1, l.x2, l.y2, l.colour);
        break;
      }
      case FrameCommand::Kind::DashedLine: {
        const FrameLine l = LineAt(commands + i);
        calls.DrawDashedLine(l.x1, l.y1, l.x2, l.y2, l.colour, l.phase);
        break;
      }
      case FrameCommand::Kind::More: break;
    }
    i += extent;
  }
}

// Makes the block's calls on `canvas`, one by one, in order.
void ReplayFrameBlock(const FrameBlock& block, Canvas& canvas);

}  // namespace wireview
