/*
 * Turns a picture's shape into the slopes a fit allows, parses picture sizes, and bounds the
 * visible points of a scene. The functions share no state and can be called in any order. Missing
 * results come back as empty optionals, which callers must test before use.
 */
#include "scene/fit.hpp"
#include "math/numtext.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace wireview {

FitSlopes FitSlopesFor(Aspect aspect, double width, double height) {
  constexpr double kRadians = std::numbers::pi / 180.0;
  const double across = std::tan(kFitHalfAngleDegrees * kRadians);
  // The negated tests also catch NaN, and a zero width never reaches the division below.
  if (aspect == Aspect::Fill || !(width > 0.0) || !(height > 0.0)) return FitSlopes{across, across};
  // At 556 by 452 this is 30 * 452 / 556, about 24.4 degrees; the 60-degree cap starts at twice as
  // high as wide.
  const double up_degrees = std::min(kFitHalfAngleDegrees * (height / width), 2.0 * kFitHalfAngleDegrees);
  return FitSlopes{across, std::tan(up_degrees * kRadians)};
}

std::optional<std::pair<int, int>> ParsePictureSize(std::string_view text) {
  const auto side = [](std::string_view digits) -> std::optional<int> {
    const std::optional<long> value = ReadWholeNumber(digits, 1, kMaxPictureSide).value;
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
  };
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const std::optional<int> width = side(text.substr(0, x));
  const std::optional<int> height = side(text.substr(x + 1));
  if (!width || !height) return std::nullopt;
  return std::pair{*width, *height};
}

Vector SceneBox::Centre() const {
  return Vector{low.x + (high.x - low.x) / 2.0, low.y + (high.y - low.y) / 2.0,
                low.z + (high.z - low.z) / 2.0};
}

std::optional<SceneBox> VisibleBox(const SceneTable& objects) {
  std::optional<SceneBox> box;
  for (const SceneObject& object : objects) {
    if (!object.Visible || !object.Points.allocated()) continue;
    for (const ScenePoint& point : object.Points.items()) {
      const Vector p{static_cast<double>(point.x) + object.Pos.x, static_cast<double>(point.y) + object.Pos.y,
                     static_cast<double>(point.z) + object.Pos.z};
      // Tested after adding Pos, so an overflowing sum is skipped too; a NaN in the first point
      // would otherwise stay in the box.
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
      if (!box) {
        box = SceneBox{p, p};
        continue;
      }
      box->low = Vector{std::min(box->low.x, p.x), std::min(box->low.y, p.y), std::min(box->low.z, p.z)};
      box->high = Vector{std::max(box->high.x, p.x), std::max(box->high.y, p.y), std::max(box->high.z, p.z)};
    }
  }
  return box;
}

}  // namespace wireview
