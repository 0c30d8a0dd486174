#include "app/headless/trace_surface.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include "math/numtext.hpp"

namespace wireview {

void TraceWriter::PutLong(std::string_view bytes) {
  Drain();
  if (bytes.size() > sizeof buffer_) {
    Send(bytes);
    return;
  }
  std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void TraceWriter::Drain() {
  const std::size_t used = std::exchange(used_, 0);
  if (used != 0) Send(std::string_view(buffer_, used));
}

void TraceWriter::Send(std::string_view bytes) {
  if (stopped_) return;
  const int error = out_.Write(bytes);
  if (error == 0) return;
  stopped_ = true;
  if (error == EPIPE && closed_pipe_ == ClosedPipe::Drop) {
    dropped_ = true;
    return;
  }
  throw TraceWriteError(error);
}

char* TraceWriter::Room(std::size_t size) {
  if (size > sizeof buffer_ - used_) Drain();
  return buffer_ + used_;
}

void TraceWriter::Word(std::string_view word) { Put(word); }

// Numbers are formatted straight into the buffer.
void TraceWriter::Number(double value) {
  char* text = Room(kMaxNumberText + 1);
  text[0] = ' ';
  used_ += 1 + NumberToChars(value, text + 1);
}

void TraceWriter::Number(float value) {
  char* text = Room(kMaxNumberText + 1);
  text[0] = ' ';
  used_ += 1 + NumberToChars(value, text + 1);
}

void TraceWriter::Integer(long value) {
  constexpr std::size_t kMaxInteger = 24;
  char* text = Room(kMaxInteger);
  text[0] = ' ';
  const auto res = std::to_chars(text + 1, text + kMaxInteger, value);
  used_ += static_cast<std::size_t>(res.ptr - text);
}

void TraceWriter::Text(std::string_view text) {
  Put(" ");
  Put(text);
}

void TraceWriter::EndLine() {
  *Room(1) = '\n';
  ++used_;
}

TraceSurface::TraceSurface(TraceWriter& trace, RasterCanvas* raster, int width, int height)
    : trace_(trace),
      raster_(raster),
      bounds_{0.0F, 0.0F, static_cast<float>(width), static_cast<float>(height)} {}

bool TraceSurface::SetSize(int width, int height) {
  if (raster_ != nullptr && !raster_->Resize(width, height)) return false;
  bounds_ = AreaBounds{0.0F, 0.0F, static_cast<float>(width), static_cast<float>(height)};
  return true;
}

void TraceSurface::Clear() {
  trace_.Word("clear");
  trace_.EndLine();
  if (raster_ != nullptr) raster_->Clear();
}

void TraceSurface::SetDrawWidth(std::int16_t width) {
  trace_.Word("width");
  trace_.Integer(width);
  trace_.EndLine();
  if (raster_ != nullptr) raster_->SetDrawWidth(width);
}

void TraceSurface::PlotPoint(float x, float y, Colour colour) {
  trace_.Word("point");
  trace_.Number(x);
  trace_.Number(y);
  trace_.Integer(colour);
  trace_.EndLine();
  if (raster_ != nullptr) raster_->PlotPoint(x, y, colour);
}

void TraceSurface::DrawLine(float x1, float y1, float x2, float y2, Colour colour) {
  trace_.Word("line");
  trace_.Number(x1);
  trace_.Number(y1);
  trace_.Number(x2);
  trace_.Number(y2);
  trace_.Integer(colour);
  trace_.EndLine();
  if (raster_ != nullptr) raster_->DrawLine(x1, y1, x2, y2, colour);
}

void TraceSurface::PrintLine(std::string_view text) {
  trace_.Word("print");
  trace_.Text(text);
  trace_.EndLine();
  if (raster_ != nullptr) raster_->PrintLine(text);
}

void TraceSurface::SetLabelText(StatusLabel label, std::string_view text) {
  trace_.Word("label");
  trace_.Text(StatusLabelName(label));
  trace_.Text(text);
  trace_.EndLine();
}

std::string TraceSurface::InputBox(std::string_view prompt, std::string_view title) {
  trace_.Word("input");
  trace_.Text(title);
  trace_.Text(prompt);
  trace_.EndLine();
  return std::exchange(reply_, std::string());
}

void TraceSurface::ShowMessage(std::string_view text, int style, std::string_view title) {
  trace_.Word("msgbox");
  trace_.Integer(style);
  trace_.Text(title);
  trace_.Text(text);
  trace_.EndLine();
}

}  // namespace wireview
