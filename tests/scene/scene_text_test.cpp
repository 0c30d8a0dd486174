/*
 * Checks the text form of a scene in both directions: what the writer produces, what the reader
 * accepts, and the line number and reason it gives when it refuses. The Write and Read helpers
 * turn scenes into strings and back, and ExpectRoundTrip joins them to show that nothing is lost.
 * Refused texts are listed in a table and run one by one under low limits. The last test covers
 * the progress callback, which can also stop a read.
 */
#include "scene/io/scene_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

#include "scene/builtin.hpp"
#include "support/scene_equal.hpp"

namespace wireview {
namespace {

std::string Write(const Scene& scene) {
  std::ostringstream out;
  WriteSceneText(scene, out);
  return out.str();
}

// Wraps a bare table in a Scene whose flight slot is left at its default, so the text has no
// flight record.
std::string Write(const SceneTable& objects) {
  Scene scene;
  scene.Objects = objects;
  return Write(scene);
}

// The empty second argument is the progress callback, so reads made through here report nothing
// and cannot be cancelled.
SceneReadResult Read(const std::string& text, const SceneReadLimits& limits = {}) {
  std::istringstream in(text);
  return ReadSceneText(in, {}, limits);
}

// Writing and reading back must give the same scene to the bit, and writing
// that again the same text.
void ExpectRoundTrip(const Scene& scene) {
  const std::string text = Write(scene);
  const SceneReadResult read = Read(text);
  // Stops before read.scene is used, as a failed read has none. An ASSERT in a helper leaves only
  // the helper; the calling test goes on.
  ASSERT_TRUE(read.ok()) << read.line << ": " << read.error << "\n" << text;
  EXPECT_EQ(SceneDifference(scene.Objects, read.scene->Objects), "");
  EXPECT_EQ(read.scene->flight_slot, scene.flight_slot);
  // Equal text on the second writing shows that the output depends on the scene alone, not on how
  // it was built.
  EXPECT_EQ(Write(*read.scene), text);
}

void ExpectRoundTrip(const SceneTable& objects) {
  Scene scene;
  scene.Objects = objects;
  ExpectRoundTrip(scene);
}

TEST(SceneTextTest, BuiltInSceneRoundTripsWithItsFlight) {
  const std::unique_ptr<Scene> builtin = BuiltinScene();
  ExpectRoundTrip(*builtin);
  // The cross is hidden, the viper's points are centred 32-bit values, and
  // the viper is the object that flies.
  const std::string text = Write(*builtin);
  // Searching backwards from position 0 can match only at the very start, so this is a test for
  // the prefix.
  EXPECT_EQ(text.rfind(std::string(kSceneTextHeader) + "\n", 0), 0U);
  EXPECT_NE(text.find("\nflight 3\n"), std::string::npos);
  EXPECT_NE(text.find("object 2 \"cross\" hidden 0 0 0\n"), std::string::npos);
  EXPECT_NE(text.find("object 3 \"viper\" visible 0 0.3 0\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), "end\n");
  // A table without a flying object writes no flight record.
  EXPECT_EQ(Write(builtin->Objects).find("flight"), std::string::npos);
}

TEST(SceneTextTest, VersionOneFilesReadWithoutAFlight) {
  const SceneReadResult old = Read("wireview-scene 1\nobject 3 \"v\" hidden 0 0 0\nend\n");
  ASSERT_TRUE(old.ok()) << old.error;
  EXPECT_EQ(old.scene->flight_slot, kNoFlight);
  EXPECT_EQ(old.scene->Objects[3].Name, "v");
  // The flight record came with version 2.
  const SceneReadResult flight = Read("wireview-scene 1\nflight 3\nobject 3 \"v\" hidden 0 0 0\nend\n");
  EXPECT_FALSE(flight.ok());
  EXPECT_EQ(flight.line, 2);
  EXPECT_NE(flight.error.find("unknown record: flight"), std::string::npos) << flight.error;
}

TEST(SceneTextTest, AnyLabelBytesAndExtremeNumbersRoundTrip) {
  auto objects = std::make_unique<SceneTable>();
  AllocPoints(*objects, 7, 3);
  std::string every_byte;
  // Covers NUL, the quote, the backslash, the line feed and bytes that are not valid UTF-8. The
  // reader works line by line and refuses text that is not UTF-8, so such bytes have to be escaped
  // by the writer.
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  // Negative zero compares equal to zero, so its sign is easily lost. The other two numbers are
  // the smallest and largest positive floats.
  SetPoint(*objects, 7, 0, -0.0F, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
           0xFFFFFF, every_byte);
  SetPoint(*objects, 7, 1, 0.1F, -1e-30F, 3.4e38F, 0, "\"quoted\" \\ back\\slash\ttab\nnewline");
  // The label mixes valid characters of several bytes with two ill-formed sequences at the end, an
  // overlong form and a surrogate; both kinds must come back byte for byte.
  SetPoint(*objects, 7, 2, 1, 2, 3, 42,
           "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x90\x87 \xC0\xAF \xED\xA0\x80");
  // A link from a point to itself and a pair linked both ways must all be kept as separate links.
  LinkPoints(*objects, 7, 3, 3);
  LinkPoints(*objects, 7, 3, 0);
  LinkPoints(*objects, 7, 0, 3);
  (*objects)[7].Visible = true;
  (*objects)[7].Name = "odd \"name\"";
  (*objects)[7].Pos = MakeVector(-0.0, 1e-308, -1.7976931348623157e308);
  // Used slots without points: a name only, and a position only.
  (*objects)[50].Name = "named";
  (*objects)[100].Pos = MakeVector(0, 0, -0.0);
  ExpectRoundTrip(*objects);
}

TEST(SceneTextTest, LinksInAnyOrderAndRepeatedReadAsOneSortedSet) {
  const std::string text =
      "wireview-scene 1\n"
      "object 0 \"a\" visible 0 0 0\n"
      "points 4\n"
      "link 2 3\nlink 2 0\nlink 2 3\nlink 0 2\nlink 2 1\n"
      "end\n";
  const SceneReadResult read = Read(text);
  ASSERT_TRUE(read.ok()) << read.error;
  // Point 2 is given the targets 3, 0, 3 and 1, which read as 0, 1, 3. The line "link 0 2" between
  // them belongs to point 0 and must not show up here.
  const auto targets = read.scene->Objects[0].Points.At(2).Links.targets();
  EXPECT_EQ(std::vector<std::int16_t>(targets.begin(), targets.end()), (std::vector<std::int16_t>{0, 1, 3}));
  // Points never given stay black at the origin, as sized.
  EXPECT_EQ(read.scene->Objects[0].Points.At(3).Color, 0);
  EXPECT_TRUE(read.scene->Objects[0].Visible);
}

TEST(SceneTextTest, CommentsBlankLinesCarriageReturnsAndAByteOrderMarkAreAccepted) {
  EXPECT_TRUE(IsSceneTextHeader("wireview-scene 1\r"));
  // Fields may be parted by a tab or by several spaces, and a line holding only spaces counts as
  // blank. The carriage return before each line feed must not end up in the last field.
  const SceneReadResult read = Read(
      "\xEF\xBB\xBFwireview-scene 1\r\n# a comment\r\n\r\n   \nobject 5 \"x\"\thidden  1 2 3\r\nend\r\n");
  ASSERT_TRUE(read.ok()) << read.line << ": " << read.error;
  EXPECT_EQ(read.scene->Objects[5].Name, "x");
  // An object with no points record stays unsized, which is allowed because it is hidden.
  EXPECT_FALSE(read.scene->Objects[5].Points.allocated());
  EXPECT_EQ(read.scene->Objects[5].Pos.z, 3.0);
}

struct BadCase {
  const char* what;
  std::string body;  // after the header line
  long line;
  const char* reason;
};

class BadSceneTextTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadSceneTextTest, NamesTheLineAndLeavesNoScene) {
  const BadCase& c = GetParam();
  // The limits of 100 points and 5 links are low so that short bodies can pass them.
  const SceneReadResult read = Read(std::string(kSceneTextHeader) + "\n" + c.body, SceneReadLimits{100, 5});
  EXPECT_FALSE(read.ok());
  EXPECT_EQ(read.line, c.line) << read.error;
  EXPECT_NE(read.error.find(c.reason), std::string::npos) << read.error;
}

const std::string kObject = "object 0 \"a\" visible 0 0 0\npoints 2\n";

// An error found late still names the line at fault: a flight to a slot not given is reported at
// the flight record, and a visible object without points at its object record. A missing end
// record is reported one past the last line. Points are counted when announced, so 60 + 41 passes
// 100 before any is read. Repeated links count towards the cap: the sixth link record fails
// although only four differ. The binary body gives its length because it contains a NUL, which
// would otherwise cut it short.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSceneTextTest,
    ::testing::Values(
        BadCase{"unknown_record", "shape 1\n", 2, "unknown record: shape"},
        BadCase{"before_object", "points 3\n", 2, "before the first object"},
        BadCase{"point_before_sized", "object 0 \"a\" hidden 0 0 0\npoint 0 0 0 0 \"\"\n", 3,
                "before the object's points record"},
        BadCase{"link_before_sized", "object 0 \"a\" hidden 0 0 0\nlink 0 0\n", 3, "link before"},
        BadCase{"link_out_of_range", kObject + "link 0 2\n", 4, "point index out of range"},
        BadCase{"negative_index", kObject + "link -1 0\n", 4, "number out of range"},
        BadCase{"slot_out_of_range", "object 101 \"a\" hidden 0 0 0\n", 2, "number out of range"},
        BadCase{"slot_twice", "object 4 \"a\" hidden 0 0 0\nobject 4 \"b\" hidden 0 0 0\n", 3, "given twice"},
        BadCase{"no_points", "object 0 \"a\" hidden 0 0 0\npoints 0\n", 3, "number out of range"},
        BadCase{"too_many_for_an_object", "object 0 \"a\" hidden 0 0 0\npoints 32768\n", 3,
                "number out of range"},
        BadCase{"points_twice", kObject + "points 2\n", 4, "given twice"},
        BadCase{"more_points_than_count",
                kObject + "point 0 0 0 0 \"\"\npoint 0 0 0 0 \"\"\npoint 0 0 0 0 \"\"\n", 6,
                "more points than the object's count of 2"},
        BadCase{"extra_field", kObject + "link 0 1 1\n", 4, "extra field"},
        BadCase{"missing_field", kObject + "point 0 0 0 0\n", 4, "missing field"},
        BadCase{"malformed_number", kObject + "point 0 0x1 0 0 \"\"\n", 4, "malformed number: 0x1"},
        BadCase{"not_finite", kObject + "point 0 inf 0 0 \"\"\n", 4, "number out of range: inf"},
        BadCase{"beyond_float", kObject + "point 0 1e39 0 0 \"\"\n", 4, "number out of range"},
        BadCase{"colour_out_of_range", kObject + "point 0 0 0 16777216 \"\"\n", 4, "number out of range"},
        BadCase{"unquoted_label", kObject + "point 0 0 0 0 label\n", 4, "expected a quoted text"},
        BadCase{"unterminated_label", kObject + "point 0 0 0 0 \"abc\n", 4, "unterminated text"},
        BadCase{"bad_escape", kObject + "point 0 0 0 0 \"\\q\"\n", 4, "bad escape"},
        BadCase{"bad_hex_escape", kObject + "point 0 0 0 0 \"\\xG0\"\n", 4, "bad escape"},
        BadCase{"visible_without_points", "object 9 \"a\" visible 0 0 0\nobject 8 \"b\" hidden 0 0 0\n", 2,
                "a visible object needs points"},
        BadCase{"bad_visibility", "object 0 \"a\" shown 0 0 0\n", 2, "expected visible or hidden"},
        BadCase{"truncated", kObject + "point 0 0 0 0 \"\"\n", 5, "without its end record"},
        BadCase{"after_end", "end\nobject 0 \"a\" hidden 0 0 0\n", 3, "after the end record"},
        BadCase{"binary", kObject + std::string("point \0\x01\xFF\xFE", 10) + "\n", 4, "not UTF-8 text"},
        // Forty thousand tabs read as one byte each but are written as two:
        // a text is measured as it would be written, so that whatever is
        // read can be written back.
        BadCase{"text_too_long_as_written", kObject + "point 0 0 0 0 \"" + std::string(40000, '\t') + "\"\n",
                4, "a text longer than 61440 bytes as written"},
        BadCase{"line_too_long", kObject + "# " + std::string(70000, 'x') + "\n", 4, "line longer than"},
        BadCase{"point_cap",
                "object 0 \"a\" hidden 0 0 0\npoints 60\nobject 1 \"b\" hidden 0 0 0\npoints 41\n", 5,
                "more than 100 points in all"},
        BadCase{"flight_twice", "flight 1\nflight 1\n", 3, "the flight is given twice"},
        BadCase{"flight_of_no_object", "flight 4\nobject 3 \"a\" hidden 0 0 0\nend\n", 2,
                "the flight names slot 4, which the file does not give"},
        BadCase{"flight_out_of_range", "flight 101\n", 2, "number out of range"},
        BadCase{"link_cap", kObject + "link 0 0\nlink 0 1\nlink 1 0\nlink 1 1\nlink 0 0\nlink 0 1\n", 9,
                "more than 5 links in all"}),
    [](const ::testing::TestParamInfo<BadCase>& param) { return std::string(param.param.what); });

TEST(SceneTextTest, HeaderIsRequired) {
  const auto reason = [](const std::string& text) {
    const SceneReadResult read = Read(text);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.line, text.empty() ? 0 : 1);
    return read.error;
  };
  EXPECT_NE(reason("").find("empty file"), std::string::npos);
  EXPECT_NE(reason("v 1 2 3\nf 1 2 3\n").find("not a wireview scene"), std::string::npos);
  // A newer version is the native reader's to refuse, with its own reason.
  EXPECT_TRUE(IsSceneTextHeader("wireview-scene 3"));
  // The header check looks at the first word as a whole: it passes with no version after it, but
  // "wireview-scenes" is a different word and does not.
  EXPECT_TRUE(IsSceneTextHeader("wireview-scene"));
  EXPECT_FALSE(IsSceneTextHeader("wireview-scenes 1"));
  EXPECT_NE(reason("wireview-scene 3\nend\n").find("unsupported scene format version"), std::string::npos);
  EXPECT_NE(reason(std::string("\x89PNG\r\n\x1A\n\0\0", 10)).find("not a wireview scene"), std::string::npos);
}

TEST(SceneTextTest, ProgressReportsPointsAndCanCancel) {
  auto objects = std::make_unique<SceneTable>();
  // An upper bound of 9999 gives 10000 points, so the two objects have 20000 together.
  AllocPoints(*objects, 0, 9999);
  AllocPoints(*objects, 1, 9999);
  const std::string text = Write(*objects);
  std::vector<long> seen;
  std::istringstream in(text);
  // Returning true lets the read go on; the value passed in is the running number of points.
  ASSERT_TRUE(ReadSceneText(in, [&](long points) {
                seen.push_back(points);
                return true;
              }).ok());
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // One object has just 10000 points, so a larger report proves that the count is not restarted
  // for the second. The last report may come before the final point, hence a range and not an
  // exact 20000.
  EXPECT_GT(seen.back(), 10000);  // counts across objects
  EXPECT_LE(seen.back(), 20000);

  std::istringstream again(text);
  // Refusing at the first report ends the read with an error, so the caller gets a failed result
  // and not a partly read scene.
  const SceneReadResult cancelled = ReadSceneText(again, [](long) { return false; });
  EXPECT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error, "cancelled");
}

}  // namespace
}  // namespace wireview
