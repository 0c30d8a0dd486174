#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "scene/drawing_style.hpp"
#include "scene/fit.hpp"

namespace wireview {

// Which axis of a model file points up. Model formats are right-handed; the
// viewer's world is left-handed with +y up and the start camera looking
// along +z. The file's named axis becomes the viewer's +y, and the model is
// turned the shortest way there (about the file's x axis for a y or z axis,
// about its z axis for an x axis), then mirrored in depth: it keeps its
// handedness, and its front faces the start camera (+z for y-up tools, -y
// for z-up tools). AxisTurnFor spells out each case.
enum class UpAxis {
  FromFile,  // the axis the file declares (COLLADA, FBX), else +y
  PlusX,
  MinusX,
  PlusY,
  MinusY,
  PlusZ,
  MinusZ,
};

// Where a file's point goes in the viewer's axes: the viewer's coordinate i
// is the file's coordinate `from[i]` (0 x, 1 y, 2 z), negated where
// `negate[i]`. The file's right, up and front (the axis towards the start
// camera) make a right-handed set, right x up = front:
//
//   up  viewer (x, y, z)   file's right  file's front
//   +x  (-y,  x, -z)       -y            +z
//   -x  ( y, -x, -z)       +y            +z
//   +y  ( x,  y, -z)       +x            +z
//   -y  ( x, -y,  z)       +x            -z
//   +z  ( x,  z,  y)       +x            -y
//   -z  ( x, -z, -y)       +x            +y
struct AxisTurn {
  std::array<int, 3> from;
  std::array<bool, 3> negate;
};

// The turn for `up` (FromFile: as +y).
AxisTurn AxisTurnFor(UpAxis up);

// The crease angle's range and its default, in whole degrees.
inline constexpr int kMaxCreaseDegrees = 180;
inline constexpr int kDefaultCreaseDegrees = 30;

// How a foreign model becomes a scene.
struct ImportOptions {
  // Keep the file's coordinates (turned into the viewer's axes) instead of
  // fitting the model into the start camera's view.
  bool keep_units = false;
  // Which edges are drawn, and the crease angle of the feature edges: the
  // drawing's choices (scene/drawing_style.hpp), read here with the other
  // options of a model and handed on. The import itself keeps every edge.
  EdgeMode edges = EdgeMode::All;
  // An edge between two faces is a crease when their normals differ by more
  // than this many degrees.
  double crease_degrees = kDefaultCreaseDegrees;
  UpAxis up = UpAxis::FromFile;
  // The picture the model is fitted into (its drawing area's width and
  // height): with true proportions its shape decides how far the model
  // stands back.
  int picture_width = kStartWidth;
  int picture_height = kStartHeight;
  // The aspect it is drawn with: a model's own (true), unless one is chosen.
  Aspect picture_aspect = Aspect::True;
};

// The import options as the command line and the import child's arguments
// spell them: each option's name, its value's name and what --help says of
// it (with the limits it names as the command line's help writes them). Both read a value with
// ApplyImportOption, and the parent writes the child's with ImportOptionArguments, so that the two sides take
// the same words, the same ranges, and say the same of a malformed value.
struct ImportOptionInfo {
  std::string_view name;
  const char* value;  // the value's name in --help; nullptr: a flag, without a value
  const char* help;
};

inline constexpr std::string_view kKeepUnitsOption = "--keep-units";
inline constexpr std::string_view kEdgesOption = "--edges";
inline constexpr std::string_view kCreaseOption = "--crease";
inline constexpr std::string_view kUpOption = "--up";
// The picture's size and aspect, handed to the import child: the command
// line's --size and --aspect.
inline constexpr std::string_view kPictureOption = "--picture";
inline constexpr std::string_view kPictureAspectOption = "--picture-aspect";

// In the order --help lists them; the last two, the picture's size and
// aspect, are the child's (the command line gives them as --size and
// --aspect).
inline constexpr std::array<ImportOptionInfo, 6> kImportOptions = {{
    {kKeepUnitsOption, nullptr, "an imported model keeps its coordinates (not fitted into view)"},
    {kEdgesOption, "all|feature|outline",
     "which edges are drawn: every edge, the creases and borders, or those and the silhouettes (default "
     "all)"},
    {kCreaseOption, "DEG",
     "the angle between two faces' normals above which their edge is a feature edge, 0 to {crease_max} "
     "(default {crease})"},
    {kUpOption, "+x|-x|+y|-y|+z|-z",
     "which axis of an imported model is up (any case, + optional); its front then faces the start camera "
     "(default: the file's own, else +y)"},
    {kPictureOption, "WxH", "the picture the model is fitted into"},
    {kPictureAspectOption, "fill|true", "the aspect of that picture"},
}};

// The import option called `name`, or nullptr.
const ImportOptionInfo* FindImportOption(std::string_view name);

// Sets `option` from `value` ("" for a flag) in `options`. Returns the
// one-line reason for a malformed value ("malformed edges 'some' (expected
// all, feature or outline)"), or "" when it was taken.
std::string ApplyImportOption(const ImportOptionInfo& option, const std::string& value,
                              ImportOptions& options);

// The options and values that ApplyImportOption reads back as `options`: the
// flag when it is set, the edges and the crease angle always (the angle in
// the shortest form that reads back to the same number), the up axis unless
// it is the file's own.
std::vector<std::string> ImportOptionArguments(const ImportOptions& options);

}  // namespace wireview
