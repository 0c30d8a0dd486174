#include "scene/io/scene_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <random>
#include <set>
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
  ASSERT_TRUE(read.ok()) << read.line << ": " << read.error << "\n" << text;
  EXPECT_EQ(SceneDifference(scene.Objects, read.scene->Objects), "");
  EXPECT_EQ(read.scene->flight_slot, scene.flight_slot);
  EXPECT_EQ(read.scene->style, scene.style);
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
  // A scene without faces is a version 2 file, as before faces were known.
  EXPECT_EQ(text.rfind(std::string(kSceneTextHeaderWithoutFaces) + "\n", 0), 0U);
  EXPECT_EQ(text.find("\nface "), std::string::npos);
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

// The face record came with version 3: an older file that has one is
// refused as the flight record is in a version 1 file.
TEST(SceneTextTest, OlderVersionsRefuseTheFaceRecord) {
  for (const char* header : {"wireview-scene 1", "wireview-scene 2"}) {
    SCOPED_TRACE(header);
    const std::string body = "\nobject 0 \"t\" visible 0 0 0\npoints 3\nface 0 1 2\nend\n";
    const SceneReadResult read = Read(header + body);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.line, 4);
    EXPECT_EQ(read.error, "unknown record: face");
    // The same file as version 3 reads.
    const SceneReadResult newer = Read(std::string(kSceneTextHeader) + body);
    ASSERT_TRUE(newer.ok()) << newer.error;
    EXPECT_EQ(newer.scene->Objects[0].faces, (std::vector<Face>{{0, 1, 2}}));
  }
}

// A scene that asks for true proportions says so in a version 4 file; the
// default style is no record at all, so every scene written before the
// style existed is written as it was. Older versions do not know the record.
TEST(SceneTextTest, TheStyleRecordCarriesTheAspect) {
  Scene scene;
  AllocPoints(scene.Objects, 0, 2);
  LinkPoints(scene.Objects, 0, 0, 1);
  AddFace(scene.Objects, 0, 0, 1, 2);
  scene.style.aspect = Aspect::True;
  ExpectRoundTrip(scene);
  const std::string text = Write(scene);
  EXPECT_EQ(text.rfind(std::string(kSceneTextHeader) + "\n", 0), 0U);
  EXPECT_NE(text.find("\nstyle aspect true segments fixed\n"), std::string::npos) << text;
  scene.style.segments = Segments::Adaptive;
  ExpectRoundTrip(scene);
  scene.style.aspect = Aspect::Fill;
  ExpectRoundTrip(scene);
  EXPECT_NE(Write(scene).find("\nstyle aspect fill segments adaptive\n"), std::string::npos);
  scene.style.segments = Segments::Fixed;
  EXPECT_EQ(Write(scene).find("style"), std::string::npos);

  const std::string body = "\nstyle aspect true\nend\n";
  for (const char* header : {"wireview-scene 1", "wireview-scene 2", "wireview-scene 3"}) {
    SCOPED_TRACE(header);
    const SceneReadResult read = Read(header + body);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.error, "unknown record: style");
  }
  const SceneReadResult filled = Read(std::string(kSceneTextHeader) + "\nstyle aspect fill\nend\n");
  ASSERT_TRUE(filled.ok()) << filled.error;
  EXPECT_EQ(filled.scene->style.aspect, Aspect::Fill);
  // The settings in either order; one left out keeps its default.
  const SceneReadResult turned =
      Read(std::string(kSceneTextHeader) + "\nstyle segments adaptive aspect true\nend\n");
  ASSERT_TRUE(turned.ok()) << turned.error;
  EXPECT_EQ(turned.scene->style, (SceneStyle{Aspect::True, Segments::Adaptive}));
  const SceneReadResult adaptive = Read(std::string(kSceneTextHeader) + "\nstyle segments adaptive\nend\n");
  ASSERT_TRUE(adaptive.ok()) << adaptive.error;
  EXPECT_EQ(adaptive.scene->style, (SceneStyle{Aspect::Fill, Segments::Adaptive}));
  const SceneReadResult empty = Read(std::string(kSceneTextHeader) + "\nstyle\nend\n");
  ASSERT_TRUE(empty.ok()) << empty.error;
  EXPECT_EQ(empty.scene->style, SceneStyle{});
}

// Faces of several objects, each of its own points: the first and last
// points, a face and its reverse (two faces), a face of three points at one
// place (it hides nothing, but is kept), in the order they were added.
TEST(SceneTextTest, FacesRoundTripInAVersionThreeFile) {
  auto objects = std::make_unique<SceneTable>();
  AllocPoints(*objects, 4, kMaxUpper);
  AddFace(*objects, 4, kMaxUpper, 0, 1);
  AddFace(*objects, 4, 0, kMaxUpper, 1);
  AddFace(*objects, 4, 7, 8, 9);  // all at the origin
  AllocPoints(*objects, 9, 3);
  for (int j = 0; j < 4; ++j)
    SetPoint(*objects, 9, j, static_cast<float>(j & 1), static_cast<float>(j >> 1), 0, 0, "");
  LinkPoints(*objects, 9, 0, 1);
  AddFace(*objects, 9, 3, 1, 2);
  AddFace(*objects, 9, 0, 1, 2);
  AddFace(*objects, 9, 2, 1, 0);
  (*objects)[9].Visible = true;
  AllocPoints(*objects, 10, 2);  // points, no faces
  ExpectRoundTrip(*objects);
  const std::string text = Write(*objects);
  EXPECT_EQ(text.rfind(std::string(kSceneTextHeaderWithFaces) + "\n", 0), 0U);
  const std::size_t nine = text.find("object 9 ");
  ASSERT_NE(nine, std::string::npos);
  EXPECT_NE(text.find("link 0 1\nface 3 1 2\nface 0 1 2\nface 2 1 0\nobject 10 ", nine), std::string::npos)
      << text;
  EXPECT_NE(text.find("face 32766 0 1\nface 0 32766 1\nface 7 8 9\n"), std::string::npos);
}

// A face given again, from any of its corners, is one face at its first
// place; its reverse is another face. The writer gives each face once too,
// whatever the table holds.
TEST(SceneTextTest, RepeatedFacesReadAsOneInTheOrderOfFirstAppearance) {
  const std::string text = std::string(kSceneTextHeader) +
                           "\nobject 0 \"a\" visible 0 0 0\npoints 4\n"
                           "face 0 1 2\nface 2 3 0\nface 1 2 0\nface 0 2 1\nface 2 0 1\nface 3 0 2\n"
                           "face 1 0 2\nend\n";
  const SceneReadResult read = Read(text, SceneReadLimits{100, 5, 7});  // repeats count towards the cap
  ASSERT_TRUE(read.ok()) << read.line << ": " << read.error;
  const std::vector<Face> once{{0, 1, 2}, {2, 3, 0}, {0, 2, 1}};
  EXPECT_EQ(read.scene->Objects[0].faces, once);
  EXPECT_LE(read.scene->Objects[0].faces.capacity(), once.size());

  Scene repeated;
  AllocPoints(repeated.Objects, 0, 3);
  for (const auto& [a, b, c] : {std::array{0, 1, 2}, {2, 3, 0}, {1, 2, 0}, {0, 2, 1}, {2, 0, 1}}) {
    AddFace(repeated.Objects, 0, a, b, c);
  }
  const std::string written = Write(repeated);
  EXPECT_NE(written.find("\nface 0 1 2\nface 2 3 0\nface 0 2 1\nend\n"), std::string::npos) << written;
  const SceneReadResult again = Read(written);
  ASSERT_TRUE(again.ok()) << again.error;
  EXPECT_EQ(again.scene->Objects[0].faces, once);
}

// RepeatedFaces against the plain quadratic rule, on random lists over few
// points (many repeats, in every turn) and over many (few), short ones and
// long ones (each way of sorting it takes: by comparison, a corner at a time,
// and for more than half a million faces or corners out of a table's range,
// by place); the long lists against a second reference that files each face
// under the least of its turns, since the quadratic one would take minutes.
TEST(SceneTextTest, RepeatedFacesAgreesWithAPlainReference) {
  std::mt19937 random(11);
  const auto first_turn = [](const Face& f) {
    return std::min({std::array{f.a, f.b, f.c}, std::array{f.b, f.c, f.a}, std::array{f.c, f.a, f.b}});
  };
  struct Case {
    int low;  // the corners' range
    int high;
    int size;
  };
  std::vector<Case> cases;
  for (const int points : {3, 4, 6, 40, 32767}) {
    for (const int size : {0, 1, 2, 50, 700, 20000}) cases.push_back({0, points - 1, size});
  }
  cases.push_back({0, 60, 600000});
  cases.push_back({0, 32766, 600000});
  cases.push_back({-32768, 32767, 20000});  // not of any table, but still a list of faces
  cases.push_back({-3, 3, 700});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + " to " + std::to_string(c.high) + ", " + std::to_string(c.size) +
                 " faces");
    std::uniform_int_distribution<int> corners(c.low, c.high);
    std::vector<Face> faces;
    while (faces.size() < static_cast<std::size_t>(c.size)) {
      const auto corner = [&] { return static_cast<std::int16_t>(corners(random)); };
      const Face face{corner(), corner(), corner()};
      if (face.a != face.b && face.b != face.c && face.a != face.c) faces.push_back(face);
    }
    const std::vector<bool> repeated = RepeatedFaces(faces);
    ASSERT_EQ(repeated.size(), faces.size());
    std::size_t repeats = 0;
    if (faces.size() <= 1000) {
      for (std::size_t i = 0; i < faces.size(); ++i) {
        bool expected = false;
        for (std::size_t j = 0; j < i; ++j) expected = expected || SameFaceReference(faces[i], faces[j]);
        ASSERT_EQ(repeated[i], expected) << i;
        repeats += expected ? 1 : 0;
      }
    } else {
      std::set<std::array<std::int16_t, 3>> seen;
      for (std::size_t i = 0; i < faces.size(); ++i) {
        const bool expected = !seen.insert(first_turn(faces[i])).second;
        ASSERT_EQ(repeated[i], expected) << i;
        repeats += expected ? 1 : 0;
      }
    }
    // Over few points most long lists repeat; over many, hardly any.
    if (c.high - c.low < 10 && c.size >= 50) {
      EXPECT_GT(repeats, 0U);
    }
  }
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
  std::string reason;
};

class BadSceneTextTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadSceneTextTest, NamesTheLineAndLeavesNoScene) {
  const BadCase& c = GetParam();
  const SceneReadResult read =
      Read(std::string(kSceneTextHeader) + "\n" + c.body, SceneReadLimits{100, 5, 4});
  EXPECT_FALSE(read.ok());
  EXPECT_EQ(read.line, c.line) << read.error;
  EXPECT_NE(read.error.find(c.reason), std::string::npos) << read.error;
}

const std::string kObject = "object 0 \"a\" visible 0 0 0\npoints 2\n";
const std::string kTriangle = "object 0 \"a\" visible 0 0 0\npoints 3\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSceneTextTest,
    ::testing::Values(
        BadCase{"unknown_record", "shape 1\n", 2, "unknown record: shape"},
        BadCase{"style_twice", "style aspect true\nstyle\n", 3, "the style is given twice"},
        BadCase{"aspect_twice", "style aspect true aspect fill\n", 2, "the style gives the aspect twice"},
        BadCase{"unknown_aspect", "style aspect wide\n", 2, "unknown aspect: wide (expected fill or true)"},
        // A long word is cut at a character's start: 39 bytes and a
        // two-byte character that would end at the 41st.
        BadCase{"long_word_cut_whole", "style aspect " + std::string(39, 'a') + "\u00e9\u00e9\n", 2,
                "unknown aspect: " + std::string(39, 'a') + " (expected fill or true)"},
        BadCase{"aspect_without_value", "style aspect\n", 2, "missing"},
        BadCase{"unknown_style_setting", "style colour red\n", 2, "unknown style setting: colour"},
        BadCase{"segments_twice", "style segments fixed segments fixed\n", 2,
                "the style gives the segments twice"},
        BadCase{"unknown_segments", "style segments few\n", 2,
                "unknown segments: few (expected fixed or adaptive)"},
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
                "more than 5 links in all"},
        BadCase{"face_before_sized", "object 0 \"a\" hidden 0 0 0\nface 0 1 2\n", 3,
                "a face before the object's points record"},
        BadCase{"face_before_object", "face 0 1 2\n", 2, "a record before the first object"},
        BadCase{"face_out_of_range", kTriangle + "face 0 1 3\n", 4,
                "point index out of range (the object's last point is 2)"},
        BadCase{"face_first_out_of_range", kTriangle + "face 32766 1 2\n", 4, "point index out of range"},
        // Each object's faces are of its own points.
        BadCase{"face_of_another_objects_points",
                "object 0 \"a\" hidden 0 0 0\npoints 9\nobject 1 \"b\" hidden 0 0 0\npoints 3\nface 0 1 8\n",
                6, "point index out of range (the object's last point is 2)"},
        BadCase{"face_beyond_any_object", kTriangle + "face 0 1 32767\n", 4, "number out of range: 32767"},
        BadCase{"face_negative", kTriangle + "face 0 -1 2\n", 4, "number out of range: -1"},
        BadCase{"face_first_two_same", kTriangle + "face 1 1 2\n", 4, "a face needs three different points"},
        BadCase{"face_last_two_same", kTriangle + "face 0 2 2\n", 4, "a face needs three different points"},
        BadCase{"face_ends_same", kTriangle + "face 2 1 2\n", 4, "a face needs three different points"},
        BadCase{"face_malformed", kTriangle + "face 0 1 2.0\n", 4, "malformed number: 2.0"},
        BadCase{"face_hex", kTriangle + "face 0x1 1 2\n", 4, "malformed number: 0x1"},
        BadCase{"face_missing_corner", kTriangle + "face 0 1\n", 4, "missing field"},
        BadCase{"face_extra_corner", kTriangle + "face 0 1 2 0\n", 4, "extra field"},
        // Repeats count towards the cap: it bounds the records held before
        // the object ends.
        BadCase{"face_cap", kTriangle + "face 0 1 2\nface 0 2 1\nface 1 2 0\nface 2 0 1\nface 0 1 2\n", 8,
                "more than 4 faces in all"},
        BadCase{"face_cap_over_objects",
                kTriangle + "face 0 1 2\nface 0 2 1\nface 1 2 0\nobject 1 \"b\" hidden 0 0 0\npoints 3\n" +
                    "face 0 1 2\nface 0 2 1\n",
                10, "more than 4 faces in all"}),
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
  EXPECT_TRUE(IsSceneTextHeader("wireview-scene 5"));
  EXPECT_TRUE(IsSceneTextHeader("wireview-scene"));
  EXPECT_FALSE(IsSceneTextHeader("wireview-scenes 1"));
  EXPECT_EQ(reason("wireview-scene 5\nend\n"),
            "unsupported scene format version (this program reads versions 1 to 4, \"wireview-scene 4\" the "
            "newest)");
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
