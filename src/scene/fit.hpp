#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "math/vector.hpp"
#include "scene/drawing_style.hpp"
#include "scene/scene.hpp"

namespace wireview {

// How a scene is fitted into view: its outermost point is kFitHalfAngleDegrees
// off the look direction, across or up, whichever is larger, so that it fills
// two thirds of the 90-degree view at start-up; and its nearest point is at
// least kFitNearest in front of the eye, so that a scene seen edge-on does not
// start at the eye. The import's fit at load and the viewer's fit to view
// both stand back by this rule.
inline constexpr double kFitHalfAngleDegrees = 30.0;
inline constexpr double kFitNearest = 0.5;

// The shape of the start-up picture, which the import's fit at load plans
// for: the drawing area of the window as it opens and of the scripted viewer
// by default.
inline constexpr int kStartWidth = 556;
inline constexpr int kStartHeight = 452;
// The largest side of a picture any mode draws.
inline constexpr int kMaxPictureSide = 16384;

// A picture's size as "WxH", each side 1 to kMaxPictureSide in plain decimal
// digits; nothing for any other text.
std::optional<std::pair<int, int>> ParsePictureSize(std::string_view text);

// The largest offset a point may have per unit of distance in front of the
// eye, across and up. Across it is tan(kFitHalfAngleDegrees). Up it is the
// same where the field of view spans the height as it spans the width
// (Aspect::Fill); with true proportions the height spans height / width of
// the field of view, and the fit up is that share of the angle, at most
// twice the angle across: a picture three times as high as wide would put
// it at the vertical, where no depth keeps a point within it.
struct FitSlopes {
  double across = 0.0;
  double up = 0.0;
};
FitSlopes FitSlopesFor(Aspect aspect, double width, double height);

// How far behind a point the eye must stand, along the look direction, for
// that point to be within the fit: the point is `across` and `up` off the look
// direction's line through the eye and `along` in front of the eye, and the
// answer is the least depth d for which it is within the fit seen from d
// further back.
inline double FitDepth(double across, double up, double along, const FitSlopes& slopes) {
  const double by_angle = std::max(std::fabs(across) / slopes.across, std::fabs(up) / slopes.up) - along;
  const double by_nearness = kFitNearest - along;
  return std::max(by_angle, by_nearness);
}

// The box of the scene's visible points, in world coordinates (each point
// plus its object's Pos), over the points whose coordinates are all finite;
// none when there is no such point.
struct SceneBox {
  Vector low;
  Vector high;
  Vector Centre() const;
};
std::optional<SceneBox> VisibleBox(const SceneTable& objects);

}  // namespace wireview
