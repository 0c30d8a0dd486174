/*
 * Records drawing and surface calls as trace lines and, when there is a raster canvas, repeats the
 * drawing on it. Frame blocks go in three steps: BeginFrameBlocks makes sure there is a text
 * buffer for each block, PrepareFrameBlock formats one block's lines into its own buffer, and
 * DrawFrameBlocks writes the buffers to the trace in block order. The trace therefore does not
 * depend on which block was prepared first.
 */
#include "app/headless/trace_surface.hpp"

#include <utility>

#include "app/trace_format.hpp"

namespace wireview {

TraceSurface::TraceSurface(TraceWriter& trace, RasterCanvas* raster, int width, int height)
    : trace_(trace),
      raster_(raster),
      bounds_{0.0F, 0.0F, static_cast<float>(width), static_cast<float>(height)} {}

bool TraceSurface::SetSize(int width, int height) {
  // The raster goes first because it may fail; the bounds change only once it has the new size, so
  // the two stay in step.
  if (raster_ != nullptr && !raster_->Resize(width, height)) return false;
  bounds_ = AreaBounds{0.0F, 0.0F, static_cast<float>(width), static_cast<float>(height)};
  return true;
}

void TraceSurface::Clear() {
  trace_line::Clear(trace_);
  if (raster_ != nullptr) raster_->Clear();
}

void TraceSurface::SetDrawWidth(std::int16_t width) {
  trace_line::Width(trace_, width);
  if (raster_ != nullptr) raster_->SetDrawWidth(width);
}

void TraceSurface::PlotPoint(float x, float y, Colour colour) {
  trace_line::Point(trace_, x, y, colour);
  if (raster_ != nullptr) raster_->PlotPoint(x, y, colour);
}

void TraceSurface::DrawLine(float x1, float y1, float x2, float y2, Colour colour) {
  trace_line::Line(trace_, x1, y1, x2, y2, colour);
  if (raster_ != nullptr) raster_->DrawLine(x1, y1, x2, y2, colour);
}

void TraceSurface::DrawDashedLine(float x1, float y1, float x2, float y2, Colour colour, float phase) {
  trace_line::Dash(trace_, x1, y1, x2, y2, colour, phase);
  if (raster_ != nullptr) raster_->DrawDashedLine(x1, y1, x2, y2, colour, phase);
}

void TraceSurface::PrintLine(std::string_view text) {
  trace_line::Print(trace_, text);
  if (raster_ != nullptr) raster_->PrintLine(text);
}

void TraceSurface::BeginFrameBlocks(std::size_t count) {
  // Grown only, so the buffers keep their memory. It has to happen before any block is prepared,
  // since resizing can move the elements that PrepareFrameBlock refers to.
  if (block_texts_.size() < count) block_texts_.resize(count);
  if (raster_ != nullptr) raster_->BeginFrameBlocks(count);
}

void TraceSurface::PrepareFrameBlock(std::size_t index, const FrameBlock& block) {
  BlockText& text = block_texts_[index];
  // Done even when the trace is being dropped, so that DrawFrameBlocks does not put an earlier
  // frame's lines.
  text.Clear();
  // A trace that is being dropped needs no more lines.
  if (!trace_.dropped()) {
    // The block's calls as the trace's lines, as a canvas would take them.
    struct TraceCalls {
      BlockText& text;
      void SetDrawWidth(std::int16_t width) { trace_line::Width(text, width); }
      void PlotPoint(std::int16_t x, std::int16_t y, Colour colour) { trace_line::Point(text, x, y, colour); }
      void DrawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, Colour colour) {
        trace_line::Line(text, x1, y1, x2, y2, colour);
      }
      void DrawLine(float x1, float y1, float x2, float y2, Colour colour) {
        trace_line::Line(text, x1, y1, x2, y2, colour);
      }
      void DrawDashedLine(float x1, float y1, float x2, float y2, Colour colour, float phase) {
        trace_line::Dash(text, x1, y1, x2, y2, colour, phase);
      }
      void PrintLine(std::string_view line) { trace_line::Print(text, line); }
    } calls{text};
    ForEachFrameCall(block, calls);
  }
  if (raster_ != nullptr) raster_->PrepareFrameBlock(index, block);
}

void TraceSurface::DrawFrameBlocks(std::span<const FrameBlock> blocks) {
  // Block b's text is at index b, so `blocks` must keep the order used for preparing and be no
  // longer than the count given to BeginFrameBlocks.
  for (std::size_t b = 0; b < blocks.size(); ++b) trace_.Put(block_texts_[b].view());
  if (raster_ != nullptr) raster_->DrawFrameBlocks(blocks);
}

void TraceSurface::SetLabelText(StatusLabel label, std::string_view text) {
  trace_line::Label(trace_, label, text);
}

std::string TraceSurface::InputBox(std::string_view prompt, std::string_view title) {
  trace_line::Input(trace_, prompt, title);
  // Handing the reply out empties it, so it serves one box; the next returns "", a cancelled box,
  // unless SetNextReply is called again.
  return std::exchange(reply_, std::string());
}

void TraceSurface::ShowMessage(std::string_view text, int style, std::string_view title) {
  trace_line::Message(trace_, text, style, title);
}

}  // namespace wireview
