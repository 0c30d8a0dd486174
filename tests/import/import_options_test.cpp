// The import options have one spelling: what the command line and the import
// child take, and what the parent writes for the child.
#include "import/import_options.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace wireview {
namespace {

// The sign bits are compared as well because 0.0 == -0.0 holds, so a crease angle that came back
// as -0 would otherwise pass for 0. The round-trip test sees only the fields listed here: a field
// added to ImportOptions must be added to this comparison too, or losing it on the way goes
// unnoticed.
bool operator==(const ImportOptions& a, const ImportOptions& b) {
  return a.keep_units == b.keep_units && a.edges == b.edges && a.up == b.up &&
         a.picture_width == b.picture_width && a.picture_height == b.picture_height &&
         a.picture_aspect == b.picture_aspect &&
         std::signbit(a.crease_degrees) == std::signbit(b.crease_degrees) &&
         a.crease_degrees == b.crease_degrees;
}

// `arguments` applied one option after another, as both readers do; the
// first refusal, or "".
std::string ApplyAll(const std::vector<std::string>& arguments, ImportOptions& options) {
  // The index also moves inside the body: for {"--crease", "30"} it goes from 0 to 1 to fetch the
  // value, and the loop's own step then takes it to 2, the next option.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const ImportOptionInfo* option = FindImportOption(arguments[i]);
    if (option == nullptr) return "no such option " + arguments[i];
    // A null `value` marks an option that stands alone, so nothing after it is consumed. An option
    // that needs a value but ends the list makes at() throw std::out_of_range, which fails the
    // test instead of reading past the end.
    const std::string value = option->value != nullptr ? arguments.at(++i) : std::string();
    // Options applied before the refused one stay in `options`, so after an error the caller must
    // not take it as unchanged.
    if (std::string error = ApplyImportOption(*option, value, options); !error.empty()) return error;
  }
  return {};
}

// The whole refusal text is compared, so a change of wording or of the quoting of the bad value
// fails here as well. Ranges are probed at their edges: 180 is taken and 180.5 refused, 16384 is
// taken and 16385 refused.
TEST(ImportOptionsTest, EachValueIsTakenOrRefusedInOneLine) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;  // "" when taken
  };
  const Case cases[] = {
      {{"--keep-units"}, ""},
      {{"--edges", "all"}, ""},
      {{"--edges", "feature"}, ""},
      {{"--edges", "outline"}, ""},
      {{"--edges", "Outline"}, "malformed edges 'Outline' (expected all, feature or outline)"},
      {{"--edges", "some"}, "malformed edges 'some' (expected all, feature or outline)"},
      {{"--edges", ""}, "malformed edges '' (expected all, feature or outline)"},
      {{"--crease", "0"}, ""},
      {{"--crease", "180"}, ""},
      {{"--crease", "12.5e0"}, ""},
      {{"--crease", "180.5"}, "malformed crease angle '180.5' (expected degrees from 0 to 180)"},
      {{"--crease", "-1"}, "malformed crease angle '-1' (expected degrees from 0 to 180)"},
      {{"--crease", "30deg"}, "malformed crease angle '30deg' (expected degrees from 0 to 180)"},
      {{"--crease", " 5"}, "malformed crease angle ' 5' (expected degrees from 0 to 180)"},
      {{"--crease", "+5"}, "malformed crease angle '+5' (expected degrees from 0 to 180)"},
      {{"--crease", "nan"}, "malformed crease angle 'nan' (expected degrees from 0 to 180)"},
      {{"--crease", "inf"}, "malformed crease angle 'inf' (expected degrees from 0 to 180)"},
      {{"--crease", ""}, "malformed crease angle '' (expected degrees from 0 to 180)"},
      {{"--up", "+y"}, ""},
      {{"--up", "+z"}, ""},
      {{"--up", "-z"}, ""},
      {{"--up", "z"}, ""},
      {{"--up", "-X"}, ""},
      {{"--up", "+Y"}, ""},
      {{"--up", "w"}, "malformed up axis 'w' (expected +x, -x, +y, -y, +z or -z)"},
      {{"--up", "++y"}, "malformed up axis '++y' (expected +x, -x, +y, -y, +z or -z)"},
      {{"--up", "y+"}, "malformed up axis 'y+' (expected +x, -x, +y, -y, +z or -z)"},
      {{"--up", "-"}, "malformed up axis '-' (expected +x, -x, +y, -y, +z or -z)"},
      {{"--up", "+"}, "malformed up axis '+' (expected +x, -x, +y, -y, +z or -z)"},
      {{"--up", "xy"}, "malformed up axis 'xy' (expected +x, -x, +y, -y, +z or -z)"},
      {{"--up", ""}, "malformed up axis '' (expected +x, -x, +y, -y, +z or -z)"},
      {{"--picture", "1x16384"}, ""},
      {{"--picture", "0x5"}, "malformed picture size '0x5' (expected WxH, each 1 to 16384)"},
      {{"--picture", "5x16385"}, "malformed picture size '5x16385' (expected WxH, each 1 to 16384)"},
      {{"--picture", "+5x5"}, "malformed picture size '+5x5' (expected WxH, each 1 to 16384)"},
      {{"--picture", "5x"}, "malformed picture size '5x' (expected WxH, each 1 to 16384)"},
      {{"--picture", "556"}, "malformed picture size '556' (expected WxH, each 1 to 16384)"},
      {{"--picture-aspect", "fill"}, ""},
      {{"--picture-aspect", "square"}, "malformed picture aspect 'square' (expected fill or true)"},
  };
  for (const Case& c : cases) {
    // A lone option such as --keep-units has no second argument, so the size is checked before it
    // is read.
    SCOPED_TRACE(c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1] : ""));
    // Fresh options for each case keep one case's values from reaching the next.
    ImportOptions options;
    EXPECT_EQ(ApplyAll(c.arguments, options), c.error);
  }
  // ApplyAll relies on this null to report an unknown option before it looks at the option's
  // value.
  EXPECT_EQ(FindImportOption("--bogus"), nullptr);
  // Every spelling of an axis names the same one.
  const std::pair<std::vector<std::string>, UpAxis> spellings[] = {
      {{"+x", "x", "X", "+X"}, UpAxis::PlusX}, {{"-x", "-X"}, UpAxis::MinusX},
      {{"+y", "y", "Y", "+Y"}, UpAxis::PlusY}, {{"-y", "-Y"}, UpAxis::MinusY},
      {{"+z", "z", "Z", "+Z"}, UpAxis::PlusZ}, {{"-z", "-Z"}, UpAxis::MinusZ},
  };
  for (const auto& [names, axis] : spellings) {
    for (const std::string& name : names) {
      ImportOptions options;
      EXPECT_EQ(ApplyAll({"--up", name}, options), "");
      EXPECT_EQ(options.up, axis) << name;
    }
  }
  // The std::string makes this a comparison of text; two const char pointers would be compared by
  // address.
  EXPECT_EQ(FindImportOption("--crease")->value, std::string("DEG"));
  EXPECT_EQ(FindImportOption("--keep-units")->value, nullptr);
}

TEST(ImportOptionsTest, WhatIsWrittenReadsBackAsTheSameOptions) {
  // `keep` also picks the picture fields, so they vary without more parameters: true gives 800x400
  // with Fill, false gives 1x16384 with True, the two ends of the allowed range.
  const auto options = [](bool keep, EdgeMode edges, double crease, UpAxis up) {
    ImportOptions made;
    made.keep_units = keep;
    made.edges = edges;
    made.crease_degrees = crease;
    made.up = up;
    made.picture_width = keep ? 800 : 1;
    made.picture_height = keep ? 400 : 16384;
    made.picture_aspect = keep ? Aspect::Fill : Aspect::True;
    return made;
  };
  // The crease angles catch a writer that rounds: 0.1 + 0.2 is 0.30000000000000004 as a double, so
  // six digits would write 0.3 and read back a different number.
  const ImportOptions cases[] = {
      ImportOptions{},
      options(true, EdgeMode::Feature, 0.1 + 0.2, UpAxis::PlusZ),  // not a short decimal
      options(false, EdgeMode::All, 180.0, UpAxis::PlusY),
      options(true, EdgeMode::All, 0.0, UpAxis::FromFile),
      options(false, EdgeMode::Feature, 5e-324, UpAxis::PlusY),  // the smallest number there is
      options(false, EdgeMode::Outline, 45.0, UpAxis::FromFile),
      options(false, EdgeMode::All, 30.0, UpAxis::PlusX),
      options(false, EdgeMode::All, 30.0, UpAxis::MinusX),
      options(false, EdgeMode::All, 30.0, UpAxis::MinusY),
      options(false, EdgeMode::All, 30.0, UpAxis::MinusZ),
  };
  for (const ImportOptions& written : cases) {
    const std::vector<std::string> arguments = ImportOptionArguments(written);
    SCOPED_TRACE(::testing::PrintToString(arguments));
    // Reading starts from the defaults, so an option the writer leaves out comes back right only
    // if its field holds the default.
    ImportOptions read;
    EXPECT_EQ(ApplyAll(arguments, read), "");
    // The comparison is made here, not by EXPECT_EQ, because gtest's templates would not find an
    // operator== declared in this unnamed namespace.
    EXPECT_TRUE(read == written);
  }
  // The file's own up axis is what reading nothing gives, so it is not written.
  EXPECT_EQ(ImportOptionArguments(ImportOptions{}),
            (std::vector<std::string>{"--edges", "all", "--crease", "30", "--picture", "556x452",
                                      "--picture-aspect", "true"}));
}

// Each turn puts the file's named axis up and keeps the model's handedness:
// the viewer's axes are the file's right, up and minus front, a mirror of a
// right-handed set (right x up = front), found here by brute force over every
// signed axis.
TEST(ImportOptionsTest, EachUpAxisTurnsTheNamedAxisUpAndMirrorsOnce) {
  using Vector = std::array<int, 3>;
  // Gives the viewer's axis `i` as a unit vector in the file's coordinates: from[i] names the file
  // axis and negate[i] flips it, so 2 with true gives {0, 0, -1}.
  const auto file_axis = [](const AxisTurn& turn, std::size_t i) {
    Vector axis{};
    axis[static_cast<std::size_t>(turn.from[i])] = turn.negate[i] ? -1 : 1;
    return axis;
  };
  // The right-handed product, in whole numbers so that results compare exactly: x cross y gives
  // {0, 0, 1}.
  const auto cross = [](const Vector& a, const Vector& b) {
    return Vector{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  };
  const std::pair<UpAxis, Vector> ups[] = {
      {UpAxis::PlusX, {1, 0, 0}},    {UpAxis::MinusX, {-1, 0, 0}}, {UpAxis::PlusY, {0, 1, 0}},
      {UpAxis::MinusY, {0, -1, 0}},  {UpAxis::PlusZ, {0, 0, 1}},   {UpAxis::MinusZ, {0, 0, -1}},
      {UpAxis::FromFile, {0, 1, 0}},
  };
  for (const auto& [up, named] : ups) {
    SCOPED_TRACE(static_cast<int>(up));
    const AxisTurn turn = AxisTurnFor(up);
    const Vector right = file_axis(turn, 0);
    const Vector up_axis = file_axis(turn, 1);
    Vector front = file_axis(turn, 2);
    // The turn's third axis is minus front, so it is flipped before the check. With +y up and
    // right at +x, front is +z and the turn itself must hold {0, 0, -1}.
    for (int& c : front) c = -c;
    EXPECT_EQ(up_axis, named);
    // This also catches a right axis parallel to up: their product is all zeros, which no unit
    // front equals.
    EXPECT_EQ(cross(right, up_axis), front);
    // The shortest turn: an axis across the named one stays where it was.
    EXPECT_TRUE(right == (Vector{1, 0, 0}) || front == (Vector{0, 0, 1}));
  }
}

}  // namespace
}  // namespace wireview
