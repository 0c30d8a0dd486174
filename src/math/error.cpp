/*
 * Turns an error kind into a thrown exception: Raise constructs a RuntimeError, which takes its
 * what() text from ErrorKindText and keeps the kind.
 */
#include "math/error.hpp"

namespace wireview {

const char* ErrorKindText(ErrorKind kind) noexcept {
  switch (kind) {
    case ErrorKind::SubscriptOutOfRange: return "subscript out of range";
    case ErrorKind::Overflow: return "overflow";
    case ErrorKind::DivisionByZero: return "division by zero";
    case ErrorKind::InvalidOperation: return "invalid floating-point operation";
  }
  // Reached only by a value that is none of the enumerators.
  return "run-time error";
}

RuntimeError::RuntimeError(ErrorKind kind) : std::runtime_error(ErrorKindText(kind)), kind_(kind) {}

void Raise(ErrorKind kind) { throw RuntimeError(kind); }

}  // namespace wireview
