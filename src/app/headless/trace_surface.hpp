#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "app/raster/raster_canvas.hpp"
#include "app/surface.hpp"

namespace wireview {

// Buffered output of trace lines to a stdio stream, one buffer for the whole
// run, numbers formatted into it without allocating. A failed write is
// remembered and later writes are dropped.
class TraceWriter {
 public:
  explicit TraceWriter(std::FILE* out) : out_(out) {}
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;
  ~TraceWriter() { Flush(); }

  void Word(std::string_view word);  // the operation word
  void Number(double value);         // " " and the 64-bit text form
  void Number(float value);          // " " and the 32-bit text form
  void Integer(long value);          // " " and the whole number
  void Text(std::string_view text);  // " " and the text, last field
  void EndLine();
  bool Flush();
  bool failed() const { return failed_; }
  int error() const { return error_; }

 private:
  void Put(std::string_view bytes);
  void Drain();
  // At least `size` free bytes at the end of the buffer, draining it first
  // if needed; the caller writes there and adds what it wrote to used_.
  char* Room(std::size_t size);

  std::FILE* out_;
  char buffer_[1 << 16];
  std::size_t used_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

// The headless surface: every operation is written to the trace; drawing is
// also passed on to a raster canvas when a picture is wanted. Replies to the
// input box come from the script.
class TraceSurface final : public Surface {
 public:
  TraceSurface(TraceWriter& trace, RasterCanvas* raster, int width, int height);

  void SetSize(int width, int height);
  void SetLabelsChecked(bool checked) { labels_checked_ = checked; }
  // The reply the next input box returns ("" is a cancelled box).
  void SetNextReply(std::string reply) { reply_ = std::move(reply); }

  void Clear() override;
  void SetDrawWidth(std::int16_t width) override;
  void PlotPoint(float x, float y, Colour colour) override;
  void DrawLine(float x1, float y1, float x2, float y2, Colour colour) override;
  void PrintLine(std::string_view text) override;
  AreaBounds Bounds() const override { return bounds_; }
  // Batches are the picture's: the trace is written as the calls come.
  void BeginBatch(int threads) override {
    if (raster_ != nullptr) raster_->BeginBatch(threads);
  }
  void EndBatch() override {
    if (raster_ != nullptr) raster_->EndBatch();
  }
  void SetLabelText(StatusLabel label, std::string_view text) override;
  bool LabelsChecked() const override { return labels_checked_; }
  std::string InputBox(std::string_view prompt, std::string_view title) override;
  void ShowMessage(std::string_view text, int style, std::string_view title) override;

 private:
  TraceWriter& trace_;
  RasterCanvas* raster_;
  AreaBounds bounds_;
  bool labels_checked_ = true;
  std::string reply_;
};

}  // namespace wireview
