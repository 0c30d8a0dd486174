/*
 * Checks the binary scene format from both ends. Scenes go through the writer and back through the
 * reader, and the result is compared to the bit and written again for the same bytes. Payloads put
 * together by hand pin the layout and give the reader input that the writer would not make: wrong
 * counts, bad order, values out of range and cuts at many places. The remaining tests cover what
 * surrounds one payload: where the stream stands afterwards, the caps on text, memory use while a
 * long list arrives, and progress calls that can cancel.
 */
#include "scene/io/scene_binary.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "scene/builtin.hpp"
#include "scene/io/scene_text.hpp"
#include "support/meshes.hpp"
#include "support/scene_equal.hpp"

namespace wireview {
namespace {

std::string Write(const Scene& scene) {
  std::ostringstream out;
  WriteSceneBinary(scene, out);
  return out.str();
}

// The rest of the scene keeps its defaults. The layout tests compare this output with a payload
// closed by End() without arguments, so a default scene has to be written with aspect 0, segments
// 0 and model vertex count 0.
std::string Write(const SceneTable& objects) {
  Scene scene;
  scene.Objects = objects;
  return Write(scene);
}

// Reads without a progress callback, and with the reader's own default limits unless told
// otherwise. Bytes left over after the payload go unnoticed here, so a test that cares about them
// has to keep the stream itself.
SceneReadResult Read(const std::string& bytes, const SceneReadLimits& limits = {}) {
  std::istringstream in(bytes);
  return ReadSceneBinary(in, {}, limits);
}

// A payload put together field by field, as the layout describes it, so
// that the tests do not rely on the writer to make their inputs.
class Payload {
 public:
  // Takes the bytes as they are, without a length. A plain literal with a zero byte in it would
  // end there on its way to a string_view, so such input is passed as a std::string with its
  // length, as the big-endian version case does.
  Payload& Raw(std::string_view bytes) {
    bytes_ += bytes;
    return *this;
  }
  // Cuts the value to its low 8 bits, which the wider writers count on: U16 hands over its value
  // unmasked. A value too large for its field therefore loses its high bits silently, so that
  // U16(0x12345) writes 45 23.
  Payload& U8(unsigned value) {
    bytes_ += static_cast<char>(value & 0xFFU);
    return *this;
  }
  // Low byte first by arithmetic, whatever the byte order of the machine. U32(0x123456) splits
  // into U16(0x3456) and U16(0x0012) and gives 56 34 12 00; U64 splits the same way once more.
  Payload& U16(unsigned value) { return U8(value).U8(value >> 8); }
  Payload& U32(std::uint32_t value) { return U16(value & 0xFFFFU).U16(value >> 16); }
  Payload& U64(std::uint64_t value) {
    return U32(static_cast<std::uint32_t>(value & 0xFFFFFFFFU)).U32(static_cast<std::uint32_t>(value >> 32));
  }
  // The bits go in unchanged, so negative zero keeps its sign and the tests can write NaN and
  // infinities, which the reader has to refuse.
  Payload& F32(float value) { return U32(std::bit_cast<std::uint32_t>(value)); }
  Payload& F64(double value) { return U64(std::bit_cast<std::uint64_t>(value)); }
  // A 32-bit length and then the bytes, with no terminator, 4 + size bytes in all. Cases that lie
  // about a length write the U32 themselves instead.
  Payload& Text(std::string_view text) { return U32(static_cast<std::uint32_t>(text.size())).Raw(text); }

  // Fixed at version 4; the cases for other versions spell out the magic and the number by hand.
  // The object count is not checked against what follows, so a case can announce more or fewer
  // objects than it gives.
  Payload& Header(std::uint32_t objects) { return Raw("WVSB").U32(4).U32(objects); }
  // Writes just the part that all objects have, 30 bytes and the name. After the kAllocated flag
  // the caller must go on with the point count and points, the link count and links, and the face
  // count and faces, the counts being there even when 0. Without the flag the next object or the
  // style follows at once.
  Payload& Object(unsigned slot, unsigned flags, std::string_view name = "", double x = 0, double y = 0,
                  double z = 0) {
    return U8(slot).U8(flags).F64(x).F64(y).F64(z).Text(name);
  }
  // 20 bytes and the label. All the defaults together are 20 zero bytes, which is why the point
  // cap case can write 60 points as 60 * 20 zeros.
  Payload& Point(float x = 0, float y = 0, float z = 0, std::uint32_t colour = 0,
                 std::string_view label = "") {
    return F32(x).F32(y).F32(z).U32(colour).Text(label);
  }
  Payload& Link(unsigned from, unsigned to) { return U16(from).U16(to); }
  Payload& Face(unsigned a, unsigned b, unsigned c) { return U16(a).U16(b).U16(c); }
  // The style (fill, no model vertices unless told) and the end marker.
  Payload& End(unsigned aspect = 0, std::uint64_t model_vertices = 0, unsigned segments = 0) {
    // 14 bytes: 1 + 1 + 8 + 4. The segments byte comes before the vertex count here although it is
    // the last parameter, so End(0, 0, 2) is the call that writes segments 2.
    return U8(aspect).U8(segments).U64(model_vertices).Raw("WVSE");
  }

  // Refers to this object's own bytes, so the result of a chain on a temporary Payload must be
  // copied within the same expression, as the callers do by storing or returning a std::string.
  const std::string& str() const { return bytes_; }

 private:
  std::string bytes_;
};

// The two bits of the flags byte. Both together are 3, kAllocated alone is a hidden object with
// points, and kVisible alone is refused, since a visible object needs points.
constexpr unsigned kVisible = 1;
constexpr unsigned kAllocated = 2;

// Writing and reading back must give the same table to the bit (with each
// face once), and writing what was read the very same bytes.
void ExpectRoundTrip(const SceneTable& objects) {
  // The ASSERT below leaves just this function when the read fails, which keeps the null scene
  // from being used; the calling test goes on after it.
  const std::string bytes = Write(objects);
  const SceneReadResult read = Read(bytes);
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.line, 0);
  EXPECT_EQ(read.error, "");
  // The writer leaves out repeated faces, so what comes back is compared with a copy reduced in
  // the same way and not with the table given.
  auto once = std::make_unique<SceneTable>(objects);
  KeepFacesOnceReference(*once);
  EXPECT_EQ(SceneDifference(*once, read.scene->Objects), "");
  // Equal tables alone would not show that the writer has one form for each table. Writing the
  // read table again, in which the repeats are already gone, must not change a byte.
  EXPECT_EQ(Write(read.scene->Objects), bytes);
}

TEST(SceneBinaryTest, BuiltInSceneRoundTrips) {
  auto objects = std::make_unique<SceneTable>();
  BuildScene(*objects);
  ExpectRoundTrip(*objects);
  // The first 14 bytes are the magic, version 4, object count 4, slot 0 and flags 3, which is
  // kVisible | kAllocated. The expected string gives its length because it holds zero bytes.
  const std::string bytes = Write(*objects);
  // Four slots, the table first: a visible object with points.
  EXPECT_EQ(bytes.substr(0, 14), std::string("WVSB\x04\0\0\0\x04\0\0\0\0\x03", 14));
  EXPECT_EQ(bytes.substr(bytes.size() - 4), "WVSE");
}

// The scene's style and its model's vertex count travel with the table:
// the child's model arrives drawn as it asked to be.
TEST(SceneBinaryTest, TheStyleAndTheModelsVerticesRoundTrip) {
  Scene scene;
  // The last argument is the highest point index, not a count, so this makes one point. It is
  // needed because the object is made visible next, and the reader refuses a visible object
  // without points.
  AllocPoints(scene.Objects, 0, 0);
  scene.Objects[0].Visible = true;
  // The counts need different widths: 501264 does not fit 16 bits, and the largest 64-bit value
  // would come back changed if any byte of the field were lost. 0 goes with the fill aspect and
  // fixed segments, so that both values of each style field are written.
  for (const auto& [aspect, vertices] :
       {std::pair{Aspect::True, std::uint64_t{501264}}, std::pair{Aspect::Fill, std::uint64_t{0}},
        std::pair{Aspect::True, std::numeric_limits<std::uint64_t>::max()}}) {
    scene.style.aspect = aspect;
    scene.style.segments = vertices == 0 ? Segments::Fixed : Segments::Adaptive;
    scene.model_vertices = vertices;
    const std::string bytes = Write(scene);
    const SceneReadResult read = Read(bytes);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.scene->style, scene.style);
    EXPECT_EQ(read.scene->model_vertices, vertices);
    EXPECT_EQ(Write(*read.scene), bytes);
  }
}

// A random table: random slots, flags, names of any bytes, positions and
// coordinates of any finite bits, colours, labels, links (set in random
// order, some twice) and faces (some repeated, in any turn), with one object
// of the most points an object has, its links and faces reaching the last one.
std::unique_ptr<SceneTable> RandomTable(std::uint32_t seed) {
  // A fixed seed gives the same table on each run of one build. Between compilers it may differ,
  // since several random numbers are drawn within one argument list, whose order of evaluation is
  // not fixed.
  std::mt19937 random(seed);
  // From 0 to n - 1, so n must not be 0. The calls keep to that by adding 1 or by multiplying a
  // count of at least 1.
  const auto below = [&](std::uint32_t n) { return static_cast<int>(random() % n); };
  // The length runs from 0 to max_length inclusive, hence the + 1; empty names and labels turn up
  // as well.
  const auto bytes = [&](int max_length) {
    std::string text(static_cast<std::size_t>(below(static_cast<std::uint32_t>(max_length) + 1)), '\0');
    for (char& c : text) c = static_cast<char>(below(256));
    return text;
  };
  // Draws bit patterns rather than values, so that denormals, negative zero and the largest
  // exponents occur. One pattern in 256 has the exponent of an infinity or NaN, which the reader
  // refuses, and is drawn again.
  const auto finite32 = [&] {
    while (true) {
      const auto value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
      if (std::isfinite(value)) return value;
    }
  };
  const auto finite64 = [&] {
    while (true) {
      // The first half is widened before the shift, since shifting a 32-bit value by 32 would be
      // undefined. << binds tighter than |, so the second draw fills the low half.
      const auto value = std::bit_cast<double>(std::uint64_t{random()} << 32 | random());
      if (std::isfinite(value)) return value;
    }
  };
  auto objects = std::make_unique<SceneTable>();
  // 30 draws among 101 slots, so many slots stay unused and one may be drawn twice, the later draw
  // then working on what the earlier one left.
  for (int n = 0; n < 30; ++n) {
    const int slot = below(kSlotCount);
    SceneObject& object = (*objects)[static_cast<std::size_t>(slot)];
    // About a third of the draws set a name and a position alone. Visible is touched inside this
    // branch and nowhere else in the loop, because an object without points has to stay hidden.
    if (below(3) != 0) {
      const int count = 1 + below(200);
      AllocPoints(*objects, slot, count - 1);
      for (int j = 0; j < count; ++j) {
        SetPoint(*objects, slot, j, finite32(), finite32(), finite32(), below(0x1000000), bytes(6));
      }
      // Up to 4 * count - 1 links, self links included. Links form a set, so a pair drawn twice is
      // still one link in the payload.
      const int links = below(static_cast<std::uint32_t>(4 * count));
      for (int k = 0; k < links; ++k) {
        LinkPoints(*objects, slot, below(static_cast<std::uint32_t>(count)),
                   below(static_cast<std::uint32_t>(count)));
      }
      // Over the first few points only, so that some faces repeat.
      const auto corners = static_cast<std::uint32_t>(std::min(count, 3 + below(8)));
      // A face needs three different points, so objects with one or two points get none. Two
      // corners come from the first 3 to 10 points at most and the third from anywhere in the
      // object; draws with equal corners are dropped, as the reader would refuse them.
      const int faces = count < 3 ? 0 : below(static_cast<std::uint32_t>(3 * count));
      for (int k = 0; k < faces; ++k) {
        const int a = below(corners);
        const int b = below(corners);
        const int c = below(static_cast<std::uint32_t>(count));
        if (a != b && b != c && a != c) AddFace(*objects, slot, a, b, c);
      }
      object.Visible = below(2) == 0;
    }
    object.Name = bytes(12);
    object.Pos = MakeVector(finite64(), finite64(), finite64());
  }
  // The last slot, 100, given as many points as an object can have. Whatever the loop put there is
  // set up anew.
  const int big = 100;
  AllocPoints(*objects, big, kMaxUpper);
  for (int k = 0; k < 50; ++k) {
    LinkPoints(*objects, big, below(kMaxUpper + 1), kMaxUpper);
    LinkPoints(*objects, big, kMaxUpper, below(kMaxUpper + 1));
    // For k from 0 to 49 the corners are the last point, one of the first 50 and one of the 50
    // just before the last, so they are always different and no face comes twice.
    AddFace(*objects, big, kMaxUpper, k, kMaxUpper - 1 - k);
  }
  SetPoint(*objects, big, kMaxUpper, 1, 2, 3, 0xFFFFFF, "last");
  testing::TorusShape torus;
  torus.labels = true;
  testing::AddTorus(*objects, 0, torus);
  return objects;
}

TEST(SceneBinaryTest, RandomTablesRoundTrip) {
  for (const std::uint32_t seed : {1U, 2U, 3U}) {
    SCOPED_TRACE(seed);
    const auto objects = RandomTable(seed);
    ExpectRoundTrip(*objects);
    // The tables hold faces, and faces given twice that are written once.
    std::size_t faces = 0;
    // Counts the faces before and after repeats are removed, over all objects. This tests the
    // random tables and not the format: without faces, or without repeats among them, the round
    // trip above would pass and show nothing about how the writer handles them.
    std::size_t once = 0;
    for (const SceneObject& object : *objects) {
      faces += object.faces.size();
      once += FacesOnceReference(object.faces).size();
    }
    EXPECT_GT(once, 100U);
    EXPECT_LT(once, faces);
  }
}

TEST(SceneBinaryTest, SpecialValuesRoundTrip) {
  auto objects = std::make_unique<SceneTable>();
  // Five points, 0 to 4. Points 3 and 4 are never set and so travel with the values they were
  // allocated with.
  AllocPoints(*objects, 7, 4);
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  const float tiny = std::numeric_limits<float>::denorm_min();
  const float large = std::numeric_limits<float>::max();
  SetPoint(*objects, 7, 0, -0.0F, tiny, large, 0xFFFFFF, every_byte);
  SetPoint(*objects, 7, 1, -tiny, -large, std::numeric_limits<float>::min() / 2, 0, std::string(3, '\0'));
  // The last three bytes are not valid UTF-8. Names and labels are plain bytes to the format, so
  // they must come back as they went in.
  SetPoint(*objects, 7, 2, 0.1F, -1e-30F, 3.4e38F, 0x123456, "\"quoted\" \\ tab\tnewline\n\xFF\xC0\xAF");
  // A self link, and one pair linked in both directions. 4 to 0 and 0 to 4 are two links, and
  // neither stands for the other.
  LinkPoints(*objects, 7, 4, 4);
  LinkPoints(*objects, 7, 4, 0);
  LinkPoints(*objects, 7, 0, 4);
  (*objects)[7].Visible = true;
  (*objects)[7].Name = every_byte;
  (*objects)[7].Pos =
      MakeVector(-0.0, std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::max());
  // Hidden objects: one with points and no links, one with a name only, and
  // one with no name and only a position (negative zero counts as one).
  AllocPoints(*objects, 8, 0);
  (*objects)[50].Name = "named";
  (*objects)[99].Pos = MakeVector(0, 0, -0.0);
  (*objects)[100].Pos = MakeVector(std::numeric_limits<double>::max(), 1, -1);
  // Slot 99 depends on the sign bit alone. -0.0 == 0.0 is true, so a writer that compared
  // positions with == would take the slot for an unused one and leave it out.
  ExpectRoundTrip(*objects);
}

// The bytes, field by field, of a small table: the layout itself, which the
// reader's tests below build their inputs from.
TEST(SceneBinaryTest, WritesTheLayoutLittleEndian) {
  auto objects = std::make_unique<SceneTable>();
  AllocPoints(*objects, 2, 1);
  SetPoint(*objects, 2, 0, 1.5F, -2, 0, 0x123456, "ab");
  SetPoint(*objects, 2, 1, 0, 0, -0.0F, 7, "");
  // Set in descending order on purpose. The payload must have them sorted by source and then by
  // target, 0 1, 1 0, 1 1, the order that the reader insists on.
  LinkPoints(*objects, 2, 1, 1);
  LinkPoints(*objects, 2, 1, 0);
  LinkPoints(*objects, 2, 0, 1);
  (*objects)[2].Visible = true;
  (*objects)[2].Name = "obj";
  (*objects)[2].Pos = MakeVector(0.5, -1, 1e300);
  (*objects)[9].Pos = MakeVector(0, 0, -0.0);
  // 155 bytes: 12 for the header, 33 for slot 2 with its name, 4 + 22 + 20 for its points, 4 + 12
  // for its links, 4 for its face count of 0, 30 for slot 9 and 14 for the style and end. Slot 9
  // has no points, so no counts follow it.
  const std::string expected = Payload()
                                   .Header(2)
                                   .Object(2, kVisible | kAllocated, "obj", 0.5, -1, 1e300)
                                   .U32(2)
                                   .Point(1.5F, -2, 0, 0x123456, "ab")
                                   .Point(0, 0, -0.0F, 7, "")
                                   .U32(3)
                                   .Link(0, 1)
                                   .Link(1, 0)
                                   .Link(1, 1)
                                   .U32(0)
                                   .Object(9, 0, "", 0, 0, -0.0)
                                   .End()
                                   .str();
  const std::string bytes = Write(*objects);
  EXPECT_EQ(bytes, expected);
  // The colour, low byte first, and 1.5F as its IEEE bits 0x3FC00000.
  EXPECT_NE(bytes.find(std::string("\0\0\xC0\x3F", 4)), std::string::npos);
  // Ten bytes: the colour, then the label's length 2, then the label. Spelled out as literals,
  // these two searches do not go through Payload, so a byte order that were wrong in both Payload
  // and the writer would still show.
  EXPECT_NE(bytes.find(std::string("\x56\x34\x12\x00\x02\0\0\0ab", 10)), std::string::npos);
  // Reads the bytes made by hand and not the writer's, so the reader is held to the layout on its
  // own.
  const SceneReadResult read = Read(expected);
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(SceneDifference(*objects, read.scene->Objects), "");
}

// Faces follow an object's links: their count, then three corners each, in
// the object's order, each face once (a face from another corner is the same
// face; its reverse is another).
TEST(SceneBinaryTest, WritesFacesInTheirOrderEachOnce) {
  auto objects = std::make_unique<SceneTable>();
  AllocPoints(*objects, 5, 3);
  LinkPoints(*objects, 5, 3, 0);
  // Five faces, of which three remain. 1 2 0 is 0 1 2 begun at another corner, and 2 1 3 is 3 2 1
  // begun at its second; 2 1 0 runs the other way round and stays.
  for (const auto& [a, b, c] : {std::array{0, 1, 2}, {3, 2, 1}, {1, 2, 0}, {2, 1, 0}, {2, 1, 3}}) {
    AddFace(*objects, 5, a, b, c);
  }
  AllocPoints(*objects, 6, 2);
  // The same turn as 2 1 0 in slot 5, yet it must be written: repeats count within one object, not
  // across the scene. It also has to keep its first corner and not be turned to some standard
  // start.
  AddFace(*objects, 6, 0, 2, 1);
  const std::string expected = Payload()
                                   .Header(2)
                                   .Object(5, kAllocated)
                                   .U32(4)
                                   .Point()
                                   .Point()
                                   .Point()
                                   .Point()
                                   .U32(1)
                                   .Link(3, 0)
                                   .U32(3)
                                   .Face(0, 1, 2)
                                   .Face(3, 2, 1)
                                   .Face(2, 1, 0)
                                   .Object(6, kAllocated)
                                   .U32(3)
                                   .Point()
                                   .Point()
                                   .Point()
                                   .U32(0)
                                   .U32(1)
                                   .Face(0, 2, 1)
                                   .End()
                                   .str();
  EXPECT_EQ(Write(*objects), expected);
  const SceneReadResult read = Read(expected);
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.scene->Objects[5].faces, (std::vector<Face>{{0, 1, 2}, {3, 2, 1}, {2, 1, 0}}));
  EXPECT_EQ(read.scene->Objects[6].faces, (std::vector<Face>{{0, 2, 1}}));
  // What arrives as binary saves as native text that reads back the same.
  std::stringstream text;
  // Text and binary must agree on faces too, their order and first corners included, since the
  // tables are compared after the second trip.
  WriteSceneText(*read.scene, text);
  const SceneReadResult native = ReadSceneText(text);
  ASSERT_TRUE(native.ok()) << native.line << ": " << native.error;
  EXPECT_EQ(SceneDifference(read.scene->Objects, native.scene->Objects), "");
}

TEST(SceneBinaryTest, ReadsThePayloadAndNotAByteMore) {
  auto first = std::make_unique<SceneTable>();
  BuildScene(*first);
  const auto second = RandomTable(4);
  // Reduced before it is written, so that the table read back can be compared with it directly.
  KeepFacesOnceReference(*second);
  std::istringstream in(Write(*first) + Write(*second) + "tail");
  // Two reads from one stream. Had the first taken even one byte beyond its end marker, the second
  // would not find its magic; the tail shows the same for the second.
  const SceneReadResult a = ReadSceneBinary(in);
  const SceneReadResult b = ReadSceneBinary(in);
  ASSERT_TRUE(a.ok()) << a.error;
  ASSERT_TRUE(b.ok()) << b.error;
  EXPECT_EQ(SceneDifference(*first, a.scene->Objects), "");
  EXPECT_EQ(SceneDifference(*second, b.scene->Objects), "");
  std::string rest;
  std::getline(in, rest);
  EXPECT_EQ(rest, "tail");
}

// Every text is capped at its size as the native writer would quote it, so
// that a scene that arrives as binary can always be saved as native text.
TEST(SceneBinaryTest, TextsUpToTheirWrittenSizeReadAndSaveAsNativeText) {
  struct Case {
    const char* what;
    std::string label;
    bool accepted;
  };
  const std::size_t plain = kMaxQuotedText - 2;  // the quotes
  // The cap is 61440 bytes with the quotes, so 61438 for the text. A tab is written as two bytes:
  // 30719 tabs make exactly 61440, and one more makes 61442. \x01 takes four: 61438 / 4 is 15359,
  // and 15360 of them make 61442 with the quotes.
  const std::vector<Case> cases = {
      {"plain at the cap", std::string(plain, 'a'), true},
      {"plain over the cap", std::string(plain + 1, 'a'), false},
      {"tabs at the cap", std::string(plain / 2, '\t'), true},
      {"tabs over the cap", std::string(plain / 2 + 1, '\t'), false},
      {"escaped bytes over the cap", std::string(plain / 4 + 1, '\x01'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each text is tried once as a label and once as a name, since the same cap is reported with a
    // different place in each.
    for (const bool in_name : {false, true}) {
      const std::string name = in_name ? c.label : "";
      const std::string label = in_name ? "" : c.label;
      Payload payload;
      payload.Header(1).Object(0, kAllocated, name).U32(1).Point(0, 0, 0, 0, label).U32(0).U32(0).End();
      const SceneReadResult read = Read(payload.str());
      // Fatal on a mismatch, because the steps after it use the scene, which is null after a
      // refused read.
      ASSERT_EQ(read.ok(), c.accepted) << read.error;
      if (!c.accepted) {
        EXPECT_EQ(read.error, in_name ? "slot 0: name longer than 61440 bytes as written"
                                      : "slot 0, point 0: label longer than 61440 bytes as written");
        continue;
      }
      std::stringstream text;
      WriteSceneText(*read.scene, text);
      const SceneReadResult again = ReadSceneText(text);
      ASSERT_TRUE(again.ok()) << again.line << ": " << again.error;
      EXPECT_EQ(SceneDifference(read.scene->Objects, again.scene->Objects), "");
    }
  }
}

struct BadCase {
  // Becomes the name of the test, so it has to be unique and made of letters, digits and
  // underscores.
  const char* what;
  std::string bytes;
  const char* reason;  // the whole reason
};

class BadSceneBinaryTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadSceneBinaryTest, NamesTheReasonAndLeavesNoScene) {
  const BadCase& c = GetParam();
  // At most 100 points, 5 links and 4 faces, so that a few bytes can exceed them. The other cases
  // have to stay within these numbers up to their own fault, or they would be refused for a cap. A
  // count that is also impossible for its points is reported as that first: 4294967295 links on 2
  // points name the 4 possible pairs and not the cap of 5.
  const SceneReadResult read = Read(c.bytes, SceneReadLimits{100, 5, 4});
  EXPECT_FALSE(read.ok());
  EXPECT_EQ(read.scene, nullptr);
  // Binary input has no lines, so the place is told in the error text and the line stays 0.
  EXPECT_EQ(read.line, 0);
  EXPECT_EQ(read.error, c.reason);
}

// Slot 0, hidden, sized to two points, and the link count to follow.
Payload TwoPoints() {
  // Left open on purpose: the caller has to write the link count next, true or false, and whatever
  // should follow it.
  Payload payload;
  payload.Header(1).Object(0, kAllocated, "a").U32(2).Point().Point();
  return payload;
}

// Writes the pairs in the order given, without sorting or checking, so that the cases can be out
// of order, repeated or out of range while the count and the rest of the payload are right.
std::string Links(std::vector<std::pair<unsigned, unsigned>> links) {
  Payload payload = TwoPoints();
  payload.U32(static_cast<std::uint32_t>(links.size()));
  for (const auto& [from, to] : links) payload.Link(from, to);
  return payload.U32(0).End().str();
}

// Slot 0, hidden, sized to three points, no links, and the face count to
// follow.
Payload ThreePoints() {
  Payload payload;
  // The last U32(0) is the link count. The largest face count for n points is n * (n - 1) * (n -
  // 2) / 3, two directions for each triangle, which is 2 for the three points here.
  payload.Header(1).Object(0, kAllocated, "a").U32(3).Point().Point().Point().U32(0);
  return payload;
}

std::string Faces(std::vector<std::array<unsigned, 3>> faces) {
  Payload payload = ThreePoints();
  payload.U32(static_cast<std::uint32_t>(faces.size()));
  for (const auto& [a, b, c] : faces) payload.Face(a, b, c);
  return payload.End().str();
}

// The values go into the second of two points, so that the reason has to name point 1 and a reader
// that always said point 0 would fail.
std::string WithPoint(float x, float y, float z, std::uint32_t colour) {
  return Payload()
      .Header(1)
      .Object(0, kAllocated)
      .U32(2)
      .Point()
      .Point(x, y, z, colour)
      .U32(0)
      .U32(0)
      .End()
      .str();
}

// A size beyond the end gives the whole payload, which reads without error; a case with an offset
// too large therefore fails instead of passing unnoticed.
std::string Prefix(const std::string& bytes, std::size_t size) { return bytes.substr(0, size); }

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const std::string kWhole = Links({{0, 1}, {1, 0}});
// The offsets in kWhole where each part starts.
constexpr std::size_t kObjectAt = 12;
// 38: slot and flags take 2 bytes and the position 24. These offsets hold for the one-byte name
// and the empty labels of TwoPoints and ThreePoints and must change together with them.
constexpr std::size_t kNameAt = kObjectAt + 2 + 24;
constexpr std::size_t kPointsAt = kNameAt + 4 + 1;
// 87: from 43, the point count and two points of 20 bytes. A cut at kLinksAt + 4 + 4 + 3 is thus
// inside the second link, one byte before its end.
constexpr std::size_t kLinksAt = kPointsAt + 4 + 2 * 20;
const std::string kWholeFaces = Faces({{0, 1, 2}, {0, 2, 1}});
// 111: from 43, the point count, three points and the link count of 0. The face count starts here,
// and each face after it takes 6 bytes.
constexpr std::size_t kFacesAt = kPointsAt + 4 + 3 * 20 + 4;

// Some reasons come from bytes read as another field. Without a style, the W of the end marker is
// read as aspect 87. Version 4 with its high byte first is 4 * 2^24 = 67108864. With one object
// too many, its slot 1 and flags 0 pass as aspect and segments and its x as the vertex count, so
// the error is the end marker. Cutting 18 bytes from a payload without faces takes the face count,
// 4, and the 14 bytes of style and end.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSceneBinaryTest,
    ::testing::Values(
        BadCase{"bad_magic", Payload().Raw("WVSX").U32(1).U32(0).End().str(), "not a wireview scene payload"},
        BadCase{"native_text", "wireview-scene 1\nend\n", "not a wireview scene payload"},
        BadCase{"bad_version", Payload().Raw("WVSB").U32(5).U32(0).End().str(),
                "unsupported version 5 (this program reads 4)"},
        // The versions before faces and before the style: the child and its
        // parent are one build.
        BadCase{"version_without_faces", Payload().Raw("WVSB").U32(1).U32(0).End().str(),
                "unsupported version 1 (this program reads 4)"},
        BadCase{"version_without_style", Payload().Raw("WVSB").U32(2).U32(0).Raw("WVSE").str(),
                "unsupported version 2 (this program reads 4)"},
        BadCase{"version_without_segments",
                Payload().Raw("WVSB").U32(3).U32(0).U8(0).U64(0).Raw("WVSE").str(),
                "unsupported version 3 (this program reads 4)"},
        BadCase{"version_big_endian",
                Payload().Raw("WVSB").Raw(std::string("\0\0\0\x04", 4)).U32(0).End().str(),
                "unsupported version 67108864 (this program reads 4)"},
        BadCase{"unknown_aspect", Payload().Header(0).End(2).str(), "unknown aspect 2"},
        BadCase{"unknown_segments", Payload().Header(0).End(0, 0, 2).str(), "unknown segments 2"},
        BadCase{"no_style", Payload().Header(0).Raw("WVSE").str(), "unknown aspect 87"},
        BadCase{"too_many_objects", Payload().Header(102).str(), "102 objects, but a scene has 101 slots"},
        BadCase{"huge_object_count", Payload().Header(0xFFFFFFFF).str(),
                "4294967295 objects, but a scene has 101 slots"},
        BadCase{"slot_out_of_range", Payload().Header(1).Object(101, 0).End().str(),
                "slot 101 out of range (0 to 100)"},
        BadCase{"slots_out_of_order", Payload().Header(2).Object(7, 0, "a").Object(5, 0, "b").End().str(),
                "slot 5 comes after slot 7"},
        BadCase{"slot_repeated", Payload().Header(2).Object(5, 0, "a").Object(5, 0, "b").End().str(),
                "slot 5 is given twice"},
        BadCase{"unknown_flag_bit", Payload().Header(1).Object(3, 4, "a").End().str(),
                "slot 3: unknown bits in flags 4"},
        BadCase{"unknown_high_flag_bit", Payload().Header(1).Object(3, 0x80 | kAllocated, "a").End().str(),
                "slot 3: unknown bits in flags 130"},
        BadCase{"visible_without_points", Payload().Header(1).Object(9, kVisible, "a").End().str(),
                "slot 9: a visible object needs points"},
        BadCase{"unused_slot", Payload().Header(1).Object(4, 0).End().str(),
                "slot 4: an unused slot: hidden, unnamed, at the origin and without points"},
        BadCase{"position_nan", Payload().Header(1).Object(0, 0, "", kNaN, 0, 0).End().str(),
                "slot 0: position x not finite"},
        BadCase{
            "position_infinite",
            Payload().Header(1).Object(0, 0, "", 0, 0, -std::numeric_limits<double>::infinity()).End().str(),
            "slot 0: position z not finite"},
        BadCase{"coordinate_nan", WithPoint(kNaN, 0, 0, 0), "slot 0, point 1: x not finite"},
        BadCase{"coordinate_infinite", WithPoint(0, kInf, 0, 0), "slot 0, point 1: y not finite"},
        BadCase{"coordinate_negative_infinite", WithPoint(0, 0, -kInf, 0), "slot 0, point 1: z not finite"},
        BadCase{"colour_out_of_range", WithPoint(0, 0, 0, 0x1000000),
                "slot 0, point 1: colour 16777216 out of range"},
        BadCase{"colour_negative", WithPoint(0, 0, 0, 0xFFFFFFFF),
                "slot 0, point 1: colour 4294967295 out of range"},
        BadCase{"no_points", Payload().Header(1).Object(0, kAllocated).U32(0).U32(0).U32(0).End().str(),
                "slot 0: point count 0 out of range (1 to 32767)"},
        BadCase{"too_many_points_for_an_object", Payload().Header(1).Object(0, kAllocated).U32(32768).str(),
                "slot 0: point count 32768 out of range (1 to 32767)"},
        BadCase{"link_from_out_of_range", Links({{0, 1}, {2, 0}}),
                "slot 0, link 1: point index 2 out of range (the object's last point is 1)"},
        BadCase{"link_to_out_of_range", Links({{0, 0xFFFF}}),
                "slot 0, link 0: point index 65535 out of range (the object's last point is 1)"},
        BadCase{"links_out_of_order", Links({{0, 1}, {0, 0}}),
                "slot 0, link 1: link 0 0 comes after link 0 1"},
        BadCase{"link_sources_out_of_order", Links({{1, 0}, {0, 1}}),
                "slot 0, link 1: link 0 1 comes after link 1 0"},
        BadCase{"link_repeated", Links({{0, 0}, {1, 1}, {1, 1}}), "slot 0, link 2: link 1 1 is given twice"},
        BadCase{"more_links_than_pairs", TwoPoints().U32(5).str(),
                "slot 0: 5 links, but 2 points have at most 4"},
        BadCase{"empty", "", "truncated"}, BadCase{"truncated_magic", "WVS", "truncated"},
        BadCase{"truncated_in_header", Prefix(kWhole, 10), "truncated"},
        BadCase{"truncated_in_position", Prefix(kWhole, kObjectAt + 9), "slot 0: truncated"},
        BadCase{"truncated_in_name", Prefix(kWhole, kNameAt + 4), "slot 0: truncated"},
        BadCase{"truncated_in_point", Prefix(kWhole, kPointsAt + 4 + 20 + 19), "slot 0, point 1: truncated"},
        BadCase{"truncated_in_link_count", Prefix(kWhole, kLinksAt + 2), "slot 0: truncated"},
        BadCase{"truncated_in_link", Prefix(kWhole, kLinksAt + 4 + 4 + 3), "slot 0: truncated"},
        BadCase{"truncated_before_end", Prefix(kWhole, kWhole.size() - 4), "truncated"},
        BadCase{"truncated_in_end", Prefix(kWhole, kWhole.size() - 1), "truncated"},
        BadCase{"bad_end_marker", Payload().Header(0).U8(0).U8(0).U64(0).Raw("WVSX").str(),
                "no end marker after the style"},
        BadCase{"more_objects_than_counted",
                Payload().Header(1).Object(0, 0, "a").Object(1, 0, "b").End().str(),
                "no end marker after the style"},
        BadCase{"name_over_the_text_cap",
                Payload().Header(1).Object(0, 0, std::string(61439, 'n')).End().str(),
                "slot 0: name longer than 61440 bytes as written"},
        BadCase{
            "label_over_the_text_cap",
            Payload().Header(1).Object(0, kAllocated).U32(1).Point(0, 0, 0, 0, std::string(30720, '"')).str(),
            "slot 0, point 0: label longer than 61440 bytes as written"},
        // A huge length in a 40-byte input is refused on the length alone:
        // nothing is allocated for it, nor read.
        BadCase{"name_of_4_GiB", Payload().Header(1).U8(0).U8(0).F64(0).F64(0).F64(0).U32(0xFFFFFFFF).str(),
                "slot 0: name longer than 61440 bytes as written"},
        BadCase{"link_count_of_4_G", TwoPoints().U32(0xFFFFFFFF).str(),
                "slot 0: 4294967295 links, but 2 points have at most 4"},
        BadCase{"point_cap",
                Payload()
                    .Header(2)
                    .Object(0, kAllocated)
                    .U32(60)
                    .Raw(std::string(60 * 20, '\0'))
                    .U32(0)
                    .U32(0)
                    .Object(1, kAllocated)
                    .U32(41)
                    .str(),
                "slot 1: more than 100 points in all"},
        BadCase{"link_cap_in_one_object",
                Payload().Header(1).Object(0, kAllocated).U32(3).Point().Point().Point().U32(6).str(),
                "slot 0: more than 5 links in all"},
        BadCase{"link_cap_over_objects",
                Payload()
                    .Header(2)
                    .Object(0, kAllocated)
                    .U32(2)
                    .Point()
                    .Point()
                    .U32(3)
                    .Link(0, 0)
                    .Link(0, 1)
                    .Link(1, 0)
                    .U32(0)
                    .Object(1, kAllocated)
                    .U32(2)
                    .Point()
                    .Point()
                    .U32(3)
                    .str(),
                "slot 1: more than 5 links in all"},
        BadCase{"face_out_of_range", Faces({{0, 1, 2}, {0, 3, 1}}),
                "slot 0, face 1: point index 3 out of range (the object's last point is 2)"},
        // Two bytes of all ones: not -1, but an index far beyond the points.
        BadCase{"face_all_ones", Faces({{0xFFFF, 1, 2}}),
                "slot 0, face 0: point index 65535 out of range (the object's last point is 2)"},
        BadCase{"face_first_two_same", Faces({{1, 1, 2}}),
                "slot 0, face 0: face 1 1 2 needs three different points"},
        BadCase{"face_last_two_same", Faces({{0, 1, 2}, {0, 2, 2}}),
                "slot 0, face 1: face 0 2 2 needs three different points"},
        BadCase{"face_ends_same", Faces({{2, 0, 2}}),
                "slot 0, face 0: face 2 0 2 needs three different points"},
        BadCase{"face_repeated", Faces({{0, 1, 2}, {1, 2, 0}}), "slot 0, face 1: face 1 2 0 is given twice"},
        BadCase{"face_repeated_as_written", Faces({{2, 0, 1}, {2, 0, 1}}),
                "slot 0, face 1: face 2 0 1 is given twice"},
        BadCase{"more_faces_than_triangles", ThreePoints().U32(3).str(),
                "slot 0: 3 faces, but 3 points have at most 2"},
        BadCase{"faces_of_two_points", TwoPoints().U32(0).U32(1).Face(0, 1, 0).End().str(),
                "slot 0: 1 faces, but 2 points have at most 0"},
        BadCase{"face_count_of_4_G", ThreePoints().U32(0xFFFFFFFF).str(),
                "slot 0: 4294967295 faces, but 3 points have at most 2"},
        BadCase{"face_cap_in_one_object",
                Payload()
                    .Header(1)
                    .Object(0, kAllocated)
                    .U32(4)
                    .Point()
                    .Point()
                    .Point()
                    .Point()
                    .U32(0)
                    .U32(5)
                    .str(),
                "slot 0: more than 4 faces in all"},
        BadCase{"face_cap_over_objects",
                Payload()
                    .Header(3)
                    .Object(0, kAllocated)
                    .U32(3)
                    .Point()
                    .Point()
                    .Point()
                    .U32(0)
                    .U32(2)
                    .Face(0, 1, 2)
                    .Face(0, 2, 1)
                    .Object(1, kAllocated)
                    .U32(3)
                    .Point()
                    .Point()
                    .Point()
                    .U32(0)
                    .U32(2)
                    .Face(0, 1, 2)
                    .Face(0, 2, 1)
                    .Object(2, kAllocated)
                    .U32(3)
                    .Point()
                    .Point()
                    .Point()
                    .U32(0)
                    .U32(1)
                    .str(),
                "slot 2: more than 4 faces in all"},
        BadCase{"truncated_in_face_count", Prefix(kWholeFaces, kFacesAt + 3), "slot 0: truncated"},
        BadCase{"truncated_before_faces", Prefix(kWholeFaces, kFacesAt + 4), "slot 0: truncated"},
        BadCase{"truncated_in_face", Prefix(kWholeFaces, kFacesAt + 4 + 6 + 5), "slot 0: truncated"},
        BadCase{"truncated_after_faces", Prefix(kWholeFaces, kWholeFaces.size() - 2), "truncated"},
        BadCase{"faces_missing_after_links", Prefix(Links({{0, 1}}), Links({{0, 1}}).size() - 18),
                "slot 0: truncated"}),
    [](const ::testing::TestParamInfo<BadCase>& param) { return std::string(param.param.what); });

// The labels and names of one scene are capped in all, at the native
// reader's cap: texts that reach it exactly read, and the next byte is
// refused on its length, before it is read.
TEST(SceneBinaryTest, TextsInAllAreCapped) {
  const std::size_t label = kMaxQuotedText - 2;
  // With 64 MiB and labels of 61438 bytes, whole is 1092 and rest is 18568. Those 1093 labels
  // reach the cap exactly, and the one-byte label of point 1093, whole + 1, goes over it. No
  // single label is over its own cap, so the total is what refuses it.
  const std::size_t whole = kMaxSceneTextBytes / label;  // labels of the most bytes that fit
  const std::size_t rest = kMaxSceneTextBytes - whole * label;
  Payload payload;
  payload.Header(1).Object(0, kAllocated).U32(static_cast<std::uint32_t>(whole + 2));
  const std::string text(label, 'a');
  for (std::size_t j = 0; j < whole; ++j) payload.Point(0, 0, 0, 0, text);
  payload.Point(0, 0, 0, 0, std::string(rest, 'b'));
  // Nothing follows this label, neither links nor an end, since the read has to stop at it.
  payload.Point(0, 0, 0, 0, "c");
  const SceneReadResult read = Read(payload.str());
  EXPECT_FALSE(read.ok());
  EXPECT_EQ(read.error,
            "slot 0, point " + std::to_string(whole + 1) + ": more than 64 MiB of labels and names in all");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressLimitsWork = false;  // the sanitizers reserve terabytes
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Asked in a nested #if, because a compiler without __has_feature could not parse the call even
// behind a defined() in the same condition.
constexpr bool kAddressLimitsWork = false;
#else
constexpr bool kAddressLimitsWork = true;
#endif
#else
constexpr bool kAddressLimitsWork = true;
#endif

// The address space in use now, in bytes.
std::uint64_t AddressSpace() {
  // The first number in statm is the size of the whole address space in pages, which is what
  // RLIMIT_AS limits; memory actually resident would be a smaller number. It stays 0 if the file
  // cannot be read.
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Reads `bytes` with 64 MiB more address space than is in use, and ends
// the process: status 0 when the read stopped as truncated.
[[noreturn]] void ReadUnderALimit(const std::string& bytes) {
  // The limit holds for the whole process and is not lifted again, so this belongs in the child of
  // a death test. Status 2 keeps a limit that could not be set apart from a read that ended in the
  // wrong way, status 1.
  const rlimit limit{AddressSpace() + (std::uint64_t{64} << 20), RLIM_INFINITY};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
  const SceneReadResult read = Read(bytes);
  // EXPECT_EXIT matches its pattern against what the child writes to stderr, so the reason has to
  // be printed there.
  std::fprintf(stderr, "%s\n", read.error.c_str());
  std::_Exit(read.error == "slot 0: truncated" ? 0 : 1);
}

// A face count the caps allow (192 MB of faces), in a payload cut short after
// one face: the room a list holds grows with the faces that have arrived, so
// the read ends as truncated under an address space 64 MiB above what is in
// use, rather than run out of memory. A list read whole holds no spare room.
TEST(SceneBinaryDeathTest, AnnouncedFacesTakeNoRoomBeforeTheyArrive) {
  if (!kAddressLimitsWork) GTEST_SKIP() << "address-space limits do not work under the sanitizers";
  // 500 * 499 * 498 / 3 = 41417000 possible faces, above the count announced below, so neither the
  // points nor the cap on faces refuses it and the read goes on to the faces themselves.
  constexpr std::uint32_t kPoints = 500;  // up to 41 million faces
  Payload payload;
  payload.Header(1).Object(0, kAllocated).U32(kPoints);
  for (std::uint32_t j = 0; j < kPoints; ++j) payload.Point();
  payload.U32(0).U32(static_cast<std::uint32_t>(kMaxSceneFaces)).Face(0, 1, 2);
  const std::string bytes = payload.str();
  // The child starts the program afresh and runs this test up to the EXPECT_EXIT, instead of
  // continuing from a fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ReadUnderALimit(bytes), ::testing::ExitedWithCode(0), "slot 0: truncated");

  auto objects = std::make_unique<SceneTable>();
  AllocPoints(*objects, 0, 9999);
  // A strip whose last face is 9997 9998 9999, so all 10000 points are used and no face repeats.
  for (int j = 0; j < 9998; ++j) AddFace(*objects, 0, j, j + 1, j + 2);
  const SceneReadResult read = Read(Write(*objects));
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.scene->Objects[0].faces.size(), 9998U);
  // A list that grows in steps usually ends with spare room, so the exact capacity shows that the
  // reader gives it back once all faces are in.
  EXPECT_EQ(read.scene->Objects[0].faces.capacity(), 9998U);
}

TEST(SceneBinaryTest, ProgressReportsPointsAndLinksAndCanCancel) {
  auto objects = std::make_unique<SceneTable>();
  AllocPoints(*objects, 0, 9999);
  AllocPoints(*objects, 1, 9999);
  // Links enough for several reports after the last point, and faces for
  // several after the last link.
  for (int j = 0; j < 10000; ++j) {
    // Three links from each point, the first to itself, 30000 in all. The remainder wraps the last
    // points round to the first.
    for (const int k : {0, 1, 2}) LinkPoints(*objects, 1, j, (j + k) % 10000);
    // The steps between the corners are 1 and 4, 2 and 4, or 3 and 4, so no face is a turn of
    // another and the writer keeps all 30000.
    for (const int k : {1, 2, 3}) AddFace(*objects, 1, j, (j + k) % 10000, (j + k + 4) % 10000);
  }
  const std::string bytes = Write(*objects);
  std::vector<long> seen;
  std::istringstream in(bytes);
  ASSERT_TRUE(ReadSceneBinary(in, [&](long points) {
                seen.push_back(points);
                return true;
              }).ok());
  ASSERT_GE(seen.size(), 10U);
  // Not strictly rising: the number reported is that of points read, and it stays at 20000 while
  // the links and faces of the second object come in. The calls go on there so that a long list
  // can still be cancelled.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // 30,000 links and as many faces: seven reports for each.
  EXPECT_GT(std::count(seen.begin(), seen.end(), 20000L), 12);
  EXPECT_EQ(seen.back(), 20000);

  // Cancelled at once, and cancelled during the faces.
  for (const std::size_t calls : {std::size_t{1}, seen.size()}) {
    // The callback returns false on call number `calls`: with 1 on the very first, with
    // seen.size() on the last, which falls among the faces.
    std::size_t count = 0;
    std::istringstream again(bytes);
    const SceneReadResult cancelled = ReadSceneBinary(again, [&](long) { return ++count < calls; });
    EXPECT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.scene, nullptr);
    EXPECT_EQ(cancelled.error, "cancelled");
    // No further call may come after the one that returned false.
    EXPECT_EQ(count, calls);
  }
}

}  // namespace
}  // namespace wireview
