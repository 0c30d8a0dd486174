#include "import/import_options.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace wireview {
namespace {

constexpr std::string_view kAllEdges = "all";
constexpr std::string_view kFeatureEdges = "feature";
constexpr std::string_view kOutlineEdges = "outline";
constexpr std::string_view kYUp = "+y";
constexpr std::string_view kZUp = "+z";
constexpr double kMaxCreaseDegrees = 180.0;

}  // namespace

const ImportOptionInfo* FindImportOption(std::string_view name) {
  for (const ImportOptionInfo& option : kImportOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

std::string ApplyImportOption(const ImportOptionInfo& option, const std::string& value,
                              ImportOptions& options) {
  if (option.name == kKeepUnitsOption) {
    options.keep_units = true;
  } else if (option.name == kEdgesOption) {
    if (value == kAllEdges) {
      options.edges = EdgeMode::All;
    } else if (value == kFeatureEdges) {
      options.edges = EdgeMode::Feature;
    } else if (value == kOutlineEdges) {
      options.edges = EdgeMode::Outline;
    } else {
      return "malformed edges '" + value + "' (expected all, feature or outline)";
    }
  } else if (option.name == kCreaseOption) {
    double degrees = 0.0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), degrees);
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || !std::isfinite(degrees) ||
        degrees < 0.0 || degrees > kMaxCreaseDegrees) {
      return "malformed crease angle '" + value + "' (expected degrees from 0 to 180)";
    }
    options.crease_degrees = degrees;
  } else if (option.name == kUpOption) {
    if (value != kYUp && value != kZUp) return "malformed up axis '" + value + "' (expected +y or +z)";
    options.up = value == kZUp ? UpAxis::Z : UpAxis::Y;
  } else if (option.name == kPictureOption) {
    // WxH, each side 1 to 16384 in plain decimal digits.
    const std::size_t x = value.find('x');
    const auto side = [&](std::size_t from, std::size_t to, int& target) {
      const char* first = value.data() + from;
      const char* last = value.data() + to;
      const auto [end, ec] = std::from_chars(first, last, target);
      return first != last && *first != '+' && *first != '-' && ec == std::errc() && end == last &&
             target >= 1 && target <= kMaxPictureSide;
    };
    int width = 0;
    int height = 0;
    if (x == std::string::npos || !side(0, x, width) || !side(x + 1, value.size(), height)) {
      return "malformed picture size '" + value + "' (expected WxH, each 1 to 16384)";
    }
    options.picture_width = width;
    options.picture_height = height;
  }
  return {};
}

std::vector<std::string> ImportOptionArguments(const ImportOptions& options) {
  std::vector<std::string> args;
  if (options.keep_units) args.emplace_back(kKeepUnitsOption);
  args.emplace_back(kEdgesOption);
  switch (options.edges) {
    case EdgeMode::All: args.emplace_back(kAllEdges); break;
    case EdgeMode::Feature: args.emplace_back(kFeatureEdges); break;
    case EdgeMode::Outline: args.emplace_back(kOutlineEdges); break;
  }
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, options.crease_degrees).ptr;
  args.emplace_back(kCreaseOption);
  args.emplace_back(text, end);
  if (options.up != UpAxis::FromFile) {
    args.emplace_back(kUpOption);
    args.emplace_back(options.up == UpAxis::Z ? kZUp : kYUp);
  }
  args.emplace_back(kPictureOption);
  args.push_back(std::to_string(options.picture_width) + "x" + std::to_string(options.picture_height));
  return args;
}

}  // namespace wireview
