#include "app/headless/trace_writer.hpp"

#include <cerrno>
#include <charconv>

#include "math/numtext.hpp"

namespace wireview {

void TraceWriter::Failed(int error) {
  if (error == EPIPE && closed_pipe_ == ClosedPipe::Drop) {
    dropped_ = true;
    return;
  }
  throw TraceWriteError(error);
}

// Numbers are formatted straight into the buffer.
void TraceWriter::Number(double value) {
  char* text = Room(kMaxNumberText + 1);
  text[0] = ' ';
  Advance(1 + NumberToChars(value, text + 1));
}

void TraceWriter::Number(float value) {
  char* text = Room(kMaxNumberText + 1);
  text[0] = ' ';
  Advance(1 + NumberToChars(value, text + 1));
}

void TraceWriter::Integer(long value) {
  constexpr std::size_t kMaxInteger = 24;
  char* text = Room(kMaxInteger);
  text[0] = ' ';
  const auto res = std::to_chars(text + 1, text + kMaxInteger, value);
  Advance(static_cast<std::size_t>(res.ptr - text));
}

void TraceWriter::Text(std::string_view text) {
  Put(' ');
  Put(text);
}

}  // namespace wireview
