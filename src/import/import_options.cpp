/*
 * Turns the import options to and from the words that spell them, and gives the axis turn for a
 * chosen up axis. Reading goes in two steps: a name is looked up in kImportOptions, then the entry
 * found says which field its value sets. Writing makes the list that ParseImportChildArguments
 * reads back through the same two steps, so a word changed for one direction must change for the
 * other.
 */
#include "import/import_options.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace wireview {
namespace {

constexpr std::string_view kAllEdges = "all";
constexpr std::string_view kFeatureEdges = "feature";
constexpr std::string_view kOutlineEdges = "outline";
// The up axes as they are written, in the order of UpAxis after FromFile.
constexpr std::array<std::string_view, 6> kUpNames = {"+x", "-x", "+y", "-y", "+z", "-z"};

}  // namespace

// Every case mirrors: either two axes swap and an even number of signs flip, or none swap and one
// sign flips. For +z, the file's (1, 2, 3) becomes (1, 3, 2); for -x it becomes (2, -1, -3).
AxisTurn AxisTurnFor(UpAxis up) {
  switch (up) {
    case UpAxis::PlusX: return {{1, 0, 2}, {true, false, true}};
    case UpAxis::MinusX: return {{1, 0, 2}, {false, true, true}};
    case UpAxis::FromFile:
    case UpAxis::PlusY: return {{0, 1, 2}, {false, false, true}};
    case UpAxis::MinusY: return {{0, 1, 2}, {false, true, false}};
    case UpAxis::PlusZ: return {{0, 2, 1}, {false, false, false}};
    case UpAxis::MinusZ: return {{0, 2, 1}, {false, true, true}};
  }
  return {{0, 1, 2}, {false, false, true}};
}

// The match is exact, case included. The pointer refers to the constant table, so it stays valid
// and is not to be freed.
const ImportOptionInfo* FindImportOption(std::string_view name) {
  for (const ImportOptionInfo& option : kImportOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Each value is checked in full before it is stored, so a malformed one leaves `options` as it
// was.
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
    // The end check refuses trailing text such as "30deg". from_chars also accepts "nan", which
    // both range comparisons would let through, hence the isfinite test.
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || !std::isfinite(degrees) ||
        degrees < 0.0 || degrees > kMaxCreaseDegrees) {
      return "malformed crease angle '" + value + "' (expected degrees from 0 to " +
             std::to_string(kMaxCreaseDegrees) + ")";
    }
    options.crease_degrees = degrees;
  } else if (option.name == kUpOption) {
    // Any case, and the sign of a positive axis may be left out.
    std::string name = value;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.size() == 1) name.insert(0, 1, '+');
    const auto* named = std::find(kUpNames.begin(), kUpNames.end(), name);
    if (named == kUpNames.end()) {
      return "malformed up axis '" + value + "' (expected +x, -x, +y, -y, +z or -z)";
    }
    // The 1 skips FromFile: "+z" is at index 4 and gives 5, PlusZ.
    options.up = static_cast<UpAxis>(1 + (named - kUpNames.begin()));
  } else if (option.name == kPictureOption) {
    const std::optional<std::pair<int, int>> size = ParsePictureSize(value);
    if (!size) return "malformed picture size '" + value + "' (expected WxH, each 1 to 16384)";
    const auto [width, height] = *size;
    options.picture_width = width;
    options.picture_height = height;
  } else if (option.name == kPictureAspectOption) {
    const std::optional<Aspect> aspect = AspectOfWord(value);
    if (!aspect) return "malformed picture aspect '" + value + "' (expected fill or true)";
    options.picture_aspect = *aspect;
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
  // to_chars writes no terminating NUL, so the argument is built from the range up to `end`.
  const auto end = std::to_chars(text, text + sizeof text, options.crease_degrees).ptr;
  args.emplace_back(kCreaseOption);
  args.emplace_back(text, end);
  // FromFile has no word in kUpNames, and its index would wrap below zero; left out, it is the
  // reader's default.
  if (options.up != UpAxis::FromFile) {
    args.emplace_back(kUpOption);
    args.emplace_back(kUpNames[static_cast<std::size_t>(options.up) - 1]);
  }
  args.emplace_back(kPictureOption);
  args.push_back(std::to_string(options.picture_width) + "x" + std::to_string(options.picture_height));
  args.emplace_back(kPictureAspectOption);
  args.emplace_back(AspectWord(options.picture_aspect));
  return args;
}

}  // namespace wireview
