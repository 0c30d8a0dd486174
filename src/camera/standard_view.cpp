/*
 * Ties each standard view to its command word and its unit look direction, with one small table
 * read both ways for the words and a switch for the vectors.
 */
#include "camera/standard_view.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "camera/orbit.hpp"

namespace wireview {
namespace {

constexpr std::array<std::pair<StandardView, std::string_view>, 7> kViews = {{
    {StandardView::Front, "front"},
    {StandardView::Back, "back"},
    {StandardView::Left, "left"},
    {StandardView::Right, "right"},
    {StandardView::Top, "top"},
    {StandardView::Bottom, "bottom"},
    {StandardView::Iso, "iso"},
}};

}  // namespace

std::string_view ViewWord(StandardView view) {
  for (const auto& [v, word] : kViews) {
    if (v == view) return word;
  }
  return {};
}

// The match is exact and case counts, so "Front" finds nothing.
std::optional<StandardView> ViewOfWord(std::string_view word) {
  for (const auto& [view, w] : kViews) {
    if (w == word) return view;
  }
  return std::nullopt;
}

// Spelled out by hand, so it has to change together with kViews.
std::string_view ViewWords() { return "front|back|left|right|top|bottom|iso"; }

Vector ViewDirection(StandardView view) {
  // The world is the file's axes with z reversed: the file's front (+z) is
  // towards the start camera, at the world's -z.
  const double steep = kOrbitMaxElevation * std::numbers::pi / 180.0;
  const double third = 1.0 / std::sqrt(3.0);
  switch (view) {
    case StandardView::Front: return Vector{0.0, 0.0, 1.0};
    case StandardView::Back: return Vector{0.0, 0.0, -1.0};
    case StandardView::Left: return Vector{1.0, 0.0, 0.0};
    case StandardView::Right: return Vector{-1.0, 0.0, 0.0};
    // At 89 degrees this is about (0, -0.99985, 0.01745): nearly straight down, with just enough
    // left along z to keep the side direction of the camera's basis defined.
    case StandardView::Top: return Vector{0.0, -std::sin(steep), std::cos(steep)};
    case StandardView::Bottom: return Vector{0.0, std::sin(steep), std::cos(steep)};
    case StandardView::Iso: return Vector{-third, -third, third};
  }
  return Vector{0.0, 0.0, 1.0};
}

}  // namespace wireview
