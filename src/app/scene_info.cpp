/*
 * Turns a scene table and a drawing style into the text of the info line. CountScene walks the
 * objects for its totals, and InfoLine joins those with the name, format, load time and style,
 * leaving out a part that has nothing to say. The functions share no mutable state, so they can be
 * called in any order.
 */
#include "app/scene_info.hpp"

#include <cmath>
#include <cstdio>

namespace wireview {
namespace {

// 1839 as "1,839".
std::string Grouped(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Works from the right, so an insertion never shifts a position still to come: 1234567 becomes
  // 1234,567, then 1,234,567. Stopping at three digits keeps a comma from leading the number.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string Counted(std::uint64_t value, const char* one, const char* many) {
  return Grouped(value) + " " + (value == 1 ? one : many);
}

const char* const kDot = " \u00b7 ";

const char* HiddenText(HiddenMode mode) {
  switch (mode) {
    case HiddenMode::Show: return "hidden lines shown";
    case HiddenMode::Remove: return "hidden lines removed";
    case HiddenMode::Dash: return "hidden lines dashed";
  }
  // Reached only by a value outside the enumerators; empty rather than null, as StyleText builds a
  // std::string from it.
  return "";
}

const char* EdgesText(EdgeMode mode) {
  switch (mode) {
    case EdgeMode::All: return "all edges";
    case EdgeMode::Feature: return "feature edges";
    case EdgeMode::Outline: return "outline";
  }
  return "";
}

}  // namespace

SceneCounts CountScene(const SceneTable& objects) {
  SceneCounts counts;
  for (const SceneObject& object : objects) {
    if (!object.Visible || !object.Points.allocated()) continue;
    ++counts.objects;
    counts.points += object.Points.size();
    for (const ScenePoint& point : object.Points.items()) counts.edges += point.Links.targets().size();
  }
  // model_vertices is still 0 here; unless the caller fills it in, InfoLine reports points on
  // screen.
  return counts;
}

std::string FormatOfScene(std::string_view file_name, bool native) {
  if (native) return "wireview scene";
  const std::size_t dot = file_name.rfind('.');
  // A leading dot alone, as in ".obj", starts a name, not an extension.
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string format(file_name.substr(dot + 1));
  for (char& c : format) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return format;
}

std::string StyleText(const DrawingStyle& style) {
  return std::string(HiddenText(style.hidden)) + kDot + EdgesText(style.edges);
}

std::string InfoLine(std::string_view name, std::string_view format, const SceneCounts& counts,
                     std::optional<double> load_ms, const DrawingStyle& style) {
  const std::string dot = kDot;
  std::string line(name);
  if (!format.empty()) line += dot + std::string(format);
  line += dot + (counts.model_vertices > 0 ? Counted(counts.model_vertices, "vertex", "vertices")
                                           : Counted(counts.points, "point on screen", "points on screen"));
  line += dot + Counted(counts.edges, "edge", "edges");
  line += dot + Counted(counts.objects, "object", "objects");
  // Not-a-number, infinite and negative times are dropped like a missing one.
  if (load_ms && std::isfinite(*load_ms) && *load_ms >= 0.0) {
    char text[48];
    if (*load_ms < 1000.0) {
      std::snprintf(text, sizeof text, "%.0f ms", *load_ms);
    } else {
      std::snprintf(text, sizeof text, "%.2f s", *load_ms / 1000.0);
    }
    line += dot + "loaded in " + text;
  }
  line += dot + StyleText(style);
  return line;
}

}  // namespace wireview
