#pragma once

#include <cmath>
#include <stdexcept>
#include <string>

namespace wireview {

// The four kinds of run-time error the viewer's arithmetic and tables can raise.
enum class ErrorKind {
  SubscriptOutOfRange,
  Overflow,
  DivisionByZero,
  InvalidOperation,
};

const char* ErrorKindText(ErrorKind kind) noexcept;

// The one error type of the project. Floating-point faults are raised as this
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
