#pragma once

#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "app/raster/raster_canvas.hpp"
#include "app/surface.hpp"
#include "io/output_file.hpp"
#include "render/canvas.hpp"

namespace wireview {

// A failed write of the trace, with its errno value. It is not one of the
// viewer's run-time errors, so no statement of a frame stops it: it ends the
// event it happened in at once.
class TraceWriteError : public std::exception {
 public:
  explicit TraceWriteError(int error) : error_(error) {}
  const char* what() const noexcept override { return "the trace cannot be written"; }
  int error() const { return error_; }

 private:
  int error_;
};

// Buffered output of trace lines, one buffer for the whole run, numbers
// formatted into it without allocating; the lines themselves are written by
// the trace's format (app/trace_format.hpp). A write that fails raises
// TraceWriteError, once; later output is dropped. With ClosedPipe::Drop a
// reader that has gone away only ends the trace: the run goes on and later
// lines are dropped.
class TraceWriter {
 public:
  enum class ClosedPipe { Stop, Drop };

  explicit TraceWriter(OutputFile& out, ClosedPipe closed_pipe = ClosedPipe::Stop)
      : out_(out), closed_pipe_(closed_pipe) {}
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  // Appends bytes.
  void Put(std::string_view bytes) {
    if (bytes.size() > sizeof buffer_ - used_) {
      PutLong(bytes);
      return;
    }
    std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  // At least `size` free bytes (no more than the buffer holds) at the end of
  // the buffer, draining it first if needed; the caller writes there and
  // tells Advance how much it wrote.
  char* Room(std::size_t size);
  void Advance(std::size_t size) { used_ += size; }
  // Writes out what is buffered.
  void Flush() { Drain(); }
  // The reader went away and the trace is being dropped (ClosedPipe::Drop).
  bool dropped() const { return dropped_; }

 private:
  void PutLong(std::string_view bytes);
  void Drain();
  void Send(std::string_view bytes);

  OutputFile& out_;
  ClosedPipe closed_pipe_;
  bool stopped_ = false;  // failed or dropped: nothing more is written
  bool dropped_ = false;
  std::size_t used_ = 0;
  char buffer_[1 << 16];
};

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
