#include "scene/drawing_style.hpp"

namespace wireview {

std::string_view AspectWord(Aspect aspect) { return aspect == Aspect::True ? "true" : "fill"; }

std::optional<Aspect> AspectOfWord(std::string_view word) {
  if (word == "fill") return Aspect::Fill;
  if (word == "true") return Aspect::True;
  return std::nullopt;
}

}  // namespace wireview
