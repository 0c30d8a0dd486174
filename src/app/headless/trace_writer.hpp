#pragma once

#include <exception>
#include <string_view>

#include "io/output_buffer.hpp"
#include "io/output_file.hpp"

namespace wireview {

// A failed write of the trace, with its errno value. It ends the run: it is
// not one of the viewer's run-time errors (RuntimeError), so that no
// statement of a frame swallows it, and it ends the event it happened in at
// once.
class TraceWriteError : public std::exception {
 public:
  explicit TraceWriteError(int error) : error_(error) {}
  const char* what() const noexcept override { return "the trace cannot be written"; }
  int error() const { return error_; }

 private:
  int error_;
};

// The trace's lines, written through one output buffer for the whole run,
// numbers formatted into it without allocating (the lines themselves are
// the trace's format, app/trace_format.hpp). A write that fails raises
// TraceWriteError, once; later output is dropped. With ClosedPipe::Drop a
// reader that has gone away only ends the trace: the run goes on and later
// lines are dropped.
class TraceWriter : private OutputBuffer {
 public:
  enum class ClosedPipe { Stop, Drop };

  explicit TraceWriter(OutputFile& out, ClosedPipe closed_pipe = ClosedPipe::Stop)
      : OutputBuffer(out), closed_pipe_(closed_pipe) {}

  // The bytes of the lines, as the trace's format (app/trace_format.hpp)
  // writes them: appended, or formatted straight into the buffer's room.
  using OutputBuffer::Advance;
  using OutputBuffer::Put;
  using OutputBuffer::Room;
  // Writes out what is buffered.
  void Flush() { OutputBuffer::Flush(); }
  // The reader went away and the trace is being dropped (ClosedPipe::Drop).
  bool dropped() const { return dropped_; }

 private:
  void Failed(int error) override;

  ClosedPipe closed_pipe_;
  bool dropped_ = false;
};

}  // namespace wireview
