/*
 * A failed write throws, except EPIPE under ClosedPipe::Drop, which only sets dropped_.
 */
#include "app/headless/trace_writer.hpp"

#include <cerrno>

namespace wireview {

void TraceWriter::Failed(int error) {
  if (error == EPIPE && closed_pipe_ == ClosedPipe::Drop) {
    dropped_ = true;
    return;
  }
  throw TraceWriteError(error);
}

}  // namespace wireview
