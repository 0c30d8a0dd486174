#pragma once

#include <cmath>
#include <stdexcept>
#include <string>

namespace wireview {

// The exceptions of the program, each its own because each must end
// somewhere else:
//   - RuntimeError, below: one of the viewer's run-time errors, raised by its
//     arithmetic and its tables. A statement of the frame that fails swallows
//     it and the frame goes on (render/statement.hpp); one that reaches the
//     top of an event is said in one line and the viewer goes on.
//   - TraceWriteError (app/headless/trace_writer.hpp): the trace cannot be
//     written. It must end the run at once, so it is no RuntimeError: no
//     statement of a frame may swallow it.
//   - SceneReadFailure (scene/io/read_failure.hpp): a fault found deep in the
//     parse of a scene file or payload. Its reader turns it into its result,
//     and it never leaves the reader.
//   - std::bad_alloc, where memory runs out, caught where a line can say so.
// Whatever else goes wrong is a value, not an exception: an errno value from
// io (ErrorText words it), or a one-line reason in a result (SceneReadResult,
// ModelReadResult, ScriptLine, CommandLine).

// The four kinds of run-time error the viewer's arithmetic and tables can raise.
enum class ErrorKind {
  SubscriptOutOfRange,
  Overflow,
  DivisionByZero,
  InvalidOperation,
};

const char* ErrorKindText(ErrorKind kind) noexcept;

// The viewer's run-time error. Floating-point faults are raised as this
// instead of being allowed to turn into silent infinities or NaN.
class RuntimeError : public std::runtime_error {
 public:
  explicit RuntimeError(ErrorKind kind);
  ErrorKind kind() const noexcept { return kind_; }

 private:
  ErrorKind kind_;
};

[[noreturn]] void Raise(ErrorKind kind);

// Raises Overflow for an infinite and InvalidOperation for a NaN result. For an
// expression built from +, - and * of finite operands, checking the final value
// is the same as checking every step: an infinite intermediate can only end in
// an infinite or NaN result. Divisions are checked on their own (CheckedDiv).
inline double CheckFinite(double value) {
  if (!std::isfinite(value)) [[unlikely]] {
    Raise(std::isnan(value) ? ErrorKind::InvalidOperation : ErrorKind::Overflow);
  }
  return value;
}

inline double CheckedDiv(double dividend, double divisor) {
  if (divisor == 0.0) [[unlikely]] {
    Raise(dividend == 0.0 || std::isnan(dividend) ? ErrorKind::InvalidOperation : ErrorKind::DivisionByZero);
  }
  return CheckFinite(dividend / divisor);
}

}  // namespace wireview
