#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "math/colour.hpp"
#include "render/frame_commands.hpp"

namespace wireview {

// The drawing area in pixels: left and top are 0, width and height follow the
// window's (or the headless run's) current inner size.
struct AreaBounds {
  float left = 0.0F;
  float top = 0.0F;
  float width = 0.0F;
  float height = 0.0F;
};

// The retained picture a frame is drawn on. Coordinates are pixels, x
// rightwards and y downwards from the top-left corner.
class Canvas {
 public:
  virtual ~Canvas() = default;
  // Fills the picture with the background; the print position becomes (0, 0).
  virtual void Clear() = 0;
  // Thickness in pixels of later points and lines.
  virtual void SetDrawWidth(std::int16_t width) = 0;
  // A dot of the draw width centred on (x, y); the print position becomes (x, y).
  virtual void PlotPoint(float x, float y, Colour colour) = 0;
  virtual void DrawLine(float x1, float y1, float x2, float y2, Colour colour) = 0;
  // A hidden part of an edge, dashed (render/dash_pattern.hpp): (x1, y1) is
  // `phase` pixels into the pattern, the length of the edge drawn before it.
  // Draws the dashes as lines unless the canvas keeps the line whole.
  virtual void DrawDashedLine(float x1, float y1, float x2, float y2, Colour colour, float phase);
  // Text with its top-left corner at the print position, which then moves to
  // x = 0 of the next text line.
  virtual void PrintLine(std::string_view text) = 0;
  virtual AreaBounds Bounds() const = 0;

  // Drawing calls from here to EndBatch may be gathered and carried out
  // together, on up to `threads` threads; the picture comes out as if each had
  // been carried out at once, and anything that reads the picture first sees
  // it whole. A canvas that draws at once needs neither.
  virtual void BeginBatch(int threads) { static_cast<void>(threads); }
  virtual void EndBatch() {}

  // The parallel frame hands over its dots and segments as blocks of frame
  // commands (render/frame_commands.hpp), a chunk of consecutive blocks at a
  // time: BeginFrameBlocks(count) before the chunk's blocks are made;
  // PrepareFrameBlock(i, block) once block i of the chunk is complete, on any
  // thread and at the same time as other blocks, so it may touch only what
  // belongs to block i; then DrawFrameBlocks(blocks), on the frame's thread,
  // which makes all their calls in order, as if each had been made at once.
  // Only a prefix of the chunk may be drawn. The default makes the calls one
  // by one; a canvas that takes blocks whole does its share of the work in
  // PrepareFrameBlock.
  virtual void BeginFrameBlocks(std::size_t count) { static_cast<void>(count); }
  virtual void PrepareFrameBlock(std::size_t index, const FrameBlock& block) {
    static_cast<void>(index);
    static_cast<void>(block);
  }
  virtual void DrawFrameBlocks(std::span<const FrameBlock> blocks) {
    for (const FrameBlock& block : blocks) ReplayFrameBlock(block, *this);
  }
};

}  // namespace wireview
