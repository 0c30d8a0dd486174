#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/headless/trace_writer.hpp"
#include "app/raster/raster_canvas.hpp"
#include "app/surface.hpp"
#include "render/canvas.hpp"

namespace wireview {

// The headless canvas and surface in one: every operation is written to the
// trace, in the order the viewer calls them; drawing is also passed on to a
// raster canvas when a picture is wanted. Replies to the input box come from
// the script.
class TraceSurface final : public Canvas, public Surface {
 public:
  // `raster`, when there is one, is already of the starting size.
  TraceSurface(TraceWriter& trace, RasterCanvas* raster, int width, int height);

  // The drawing area becomes width x height pixels; false, with the size
  // unchanged, when the picture has no memory for it.
  bool SetSize(int width, int height);
  void SetLabelsChecked(bool checked) { labels_checked_ = checked; }
  // The reply the next input box returns ("" is a cancelled box).
  void SetNextReply(std::string reply) { reply_ = std::move(reply); }

  void Clear() override;
  void SetDrawWidth(std::int16_t width) override;
  void PlotPoint(float x, float y, Colour colour) override;
  void DrawLine(float x1, float y1, float x2, float y2, Colour colour) override;
  // One trace line `dash`, however many dashes the picture draws.
  void DrawDashedLine(float x1, float y1, float x2, float y2, Colour colour, float phase) override;
  void PrintLine(std::string_view text) override;
  AreaBounds Bounds() const override { return bounds_; }
  // Batches are the picture's: the trace is written as the calls come.
  void BeginBatch(int threads) override {
    if (raster_ != nullptr) raster_->BeginBatch(threads);
  }
  void EndBatch() override {
    if (raster_ != nullptr) raster_->EndBatch();
  }
  // A frame's blocks: each block's trace lines are formatted on the block's
  // own thread, every call as it is made (a width before every segment), and
  // written in order when the blocks are drawn; the picture takes the blocks
  // too.
  void BeginFrameBlocks(std::size_t count) override;
  void PrepareFrameBlock(std::size_t index, const FrameBlock& block) override;
  void DrawFrameBlocks(std::span<const FrameBlock> blocks) override;
  void SetLabelText(StatusLabel label, std::string_view text) override;
  bool LabelsChecked() const override { return labels_checked_; }
  std::string InputBox(std::string_view prompt, std::string_view title) override;
  void ShowMessage(std::string_view text, int style, std::string_view title) override;

 private:
  // Where a block's lines are formatted, in the trace format's terms
  // (app/trace_format.hpp); its memory is kept from frame to frame.
  class BlockText {
   public:
    void Put(std::string_view bytes) {
      std::memcpy(Room(bytes.size()), bytes.data(), bytes.size());
      used_ += bytes.size();
    }
    char* Room(std::size_t size) {
      if (bytes_.size() - used_ < size) bytes_.resize(std::max(bytes_.size() * 2, used_ + size));
      return bytes_.data() + used_;
    }
    void Advance(std::size_t size) { used_ += size; }
    void Clear() { used_ = 0; }
    std::string_view view() const { return std::string_view(bytes_.data(), used_); }

   private:
    std::vector<char> bytes_;
    std::size_t used_ = 0;
  };

  TraceWriter& trace_;
  RasterCanvas* raster_;
  AreaBounds bounds_;
  bool labels_checked_ = true;
  std::string reply_;
  std::vector<BlockText> block_texts_;
};

}  // namespace wireview
