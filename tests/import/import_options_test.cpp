// The import options have one spelling: what the command line and the import
// child take, and what the parent writes for the child.
#include "import/import_options.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace wireview {
namespace {

bool operator==(const ImportOptions& a, const ImportOptions& b) {
  return a.keep_units == b.keep_units && a.edges == b.edges && a.up == b.up &&
         a.picture_width == b.picture_width && a.picture_height == b.picture_height &&
         std::signbit(a.crease_degrees) == std::signbit(b.crease_degrees) &&
         a.crease_degrees == b.crease_degrees;
}

// `arguments` applied one option after another, as both readers do; the
// first refusal, or "".
std::string ApplyAll(const std::vector<std::string>& arguments, ImportOptions& options) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const ImportOptionInfo* option = FindImportOption(arguments[i]);
    if (option == nullptr) return "no such option " + arguments[i];
    const std::string value = option->value != nullptr ? arguments.at(++i) : std::string();
    if (std::string error = ApplyImportOption(*option, value, options); !error.empty()) return error;
  }
  return {};
}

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
      {{"--up", "-z"}, "malformed up axis '-z' (expected +y or +z)"},
      {{"--up", "z"}, "malformed up axis 'z' (expected +y or +z)"},
      {{"--picture", "1x16384"}, ""},
      {{"--picture", "0x5"}, "malformed picture size '0x5' (expected WxH, each 1 to 16384)"},
      {{"--picture", "5x16385"}, "malformed picture size '5x16385' (expected WxH, each 1 to 16384)"},
      {{"--picture", "+5x5"}, "malformed picture size '+5x5' (expected WxH, each 1 to 16384)"},
      {{"--picture", "5x"}, "malformed picture size '5x' (expected WxH, each 1 to 16384)"},
      {{"--picture", "556"}, "malformed picture size '556' (expected WxH, each 1 to 16384)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1] : ""));
    ImportOptions options;
    EXPECT_EQ(ApplyAll(c.arguments, options), c.error);
  }
  EXPECT_EQ(FindImportOption("--bogus"), nullptr);
  EXPECT_EQ(FindImportOption("--crease")->value, std::string("DEG"));
  EXPECT_EQ(FindImportOption("--keep-units")->value, nullptr);
}

TEST(ImportOptionsTest, WhatIsWrittenReadsBackAsTheSameOptions) {
  const auto options = [](bool keep, EdgeMode edges, double crease, UpAxis up) {
    ImportOptions made;
    made.keep_units = keep;
    made.edges = edges;
    made.crease_degrees = crease;
    made.up = up;
    made.picture_width = keep ? 800 : 1;
    made.picture_height = keep ? 400 : 16384;
    return made;
  };
  const ImportOptions cases[] = {
      ImportOptions{},
      options(true, EdgeMode::Feature, 0.1 + 0.2, UpAxis::Z),  // not a short decimal
      options(false, EdgeMode::All, 180.0, UpAxis::Y),
      options(true, EdgeMode::All, 0.0, UpAxis::FromFile),
      options(false, EdgeMode::Feature, 5e-324, UpAxis::Y),  // the smallest number there is
      options(false, EdgeMode::Outline, 45.0, UpAxis::FromFile),
  };
  for (const ImportOptions& written : cases) {
    const std::vector<std::string> arguments = ImportOptionArguments(written);
    SCOPED_TRACE(::testing::PrintToString(arguments));
    ImportOptions read;
    EXPECT_EQ(ApplyAll(arguments, read), "");
    EXPECT_TRUE(read == written);
  }
  // The file's own up axis is what reading nothing gives, so it is not written.
  EXPECT_EQ(ImportOptionArguments(ImportOptions{}),
            (std::vector<std::string>{"--edges", "all", "--crease", "30", "--picture", "556x452"}));
}

}  // namespace
}  // namespace wireview
