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
// numbers formatted into it without allocating. A write that fails raises
// TraceWriteError, once; later output is dropped. With ClosedPipe::Drop a
// reader that has gone away only ends the trace: the run goes on and later
// lines are dropped.
class TraceWriter : private OutputBuffer {
 public:
  enum class ClosedPipe { Stop, Drop };

  explicit TraceWriter(OutputFile& out, ClosedPipe closed_pipe = ClosedPipe::Stop)
      : OutputBuffer(out), closed_pipe_(closed_pipe) {}

  void Word(std::string_view word) { Put(word); }  // the operation word
  void Number(double value);                       // " " and the 64-bit text form
  void Number(float value);                        // " " and the 32-bit text form
  void Integer(long value);                        // " " and the whole number
  void Text(std::string_view text);                // " " and the text, last field
  void EndLine() { Put('\n'); }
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
