/*
 * Turns the two drawing-style enums into words and back; each parser accepts exactly the words its
 * counterpart writes, so the pairs must change together.
 */
#include "scene/drawing_style.hpp"

namespace wireview {

std::string_view AspectWord(Aspect aspect) { return aspect == Aspect::True ? "true" : "fill"; }

// The match is exact and case-sensitive: "True" gives nullopt, not a default.
std::optional<Aspect> AspectOfWord(std::string_view word) {
  if (word == "fill") return Aspect::Fill;
  if (word == "true") return Aspect::True;
  return std::nullopt;
}

// Any value but Adaptive reads "fixed", so a new enumerator would need its own case.
std::string_view SegmentsWord(Segments segments) {
  return segments == Segments::Adaptive ? "adaptive" : "fixed";
}

std::optional<Segments> SegmentsOfWord(std::string_view word) {
  if (word == "fixed") return Segments::Fixed;
  if (word == "adaptive") return Segments::Adaptive;
  return std::nullopt;
}

}  // namespace wireview
