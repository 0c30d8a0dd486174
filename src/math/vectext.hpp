#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "math/vector.hpp"

namespace wireview {

// "-" for a negative value, "+" otherwise (both zeros give "+").
std::string_view SignText(double value);

// The i/j/k text of a vector, held in place so that the frame can print it
// without touching the heap.
class VecText {
 public:
  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }

 private:
  friend VecText FormatVec(const Vector& v, std::int16_t digits);
  char data_[128];
  std::size_t size_ = 0;
};

// The unit-vector notation of `v` with components rounded to `digits`
// decimals: "0.5i - 2j + k", "-0i", "0" for the zero vector.
VecText FormatVec(const Vector& v, std::int16_t digits);
std::string VecToText(const Vector& v, std::int16_t digits);

// Whether VecToText(a, digits) and VecToText(b, digits) are the same text,
// decided without building the texts except in the rare case where two
// different rounded magnitudes lie within one unit of the 15th significant
// digit. Raises exactly when building either text would.
bool SameVecText(const Vector& a, const Vector& b, std::int16_t digits);

}  // namespace wireview
