#include "scene/io/scene_binary.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/little_endian.hpp"
#include "io/output_buffer.hpp"
#include "scene/io/read_failure.hpp"
#include "scene/io/scene_text.hpp"

namespace wireview {

// The layout. Integers are little-endian and put together byte by byte, so
// the bytes do not depend on the host; floats are their IEEE bits.
//
//   "WVSB"  u32 version (4)  u32 object count (0 to 101)
//   per object, in strictly increasing slot order:
//     u8 slot (0 to 100)  u8 flags (bit 0 visible, bit 1 points allocated, no other bit)
//     f64 Pos x, y, z (finite)
//     u32 name length, the name's bytes
//     when allocated:
//       u32 point count (1 to 32767)
//       per point: f32 x, y, z (finite)  u32 colour (0 to 16777215)  u32 label length, the label's bytes
//       u32 link count
//       per link: u16 from, u16 to (both below the point count), strictly increasing by (from, to)
//       u32 face count
//       per face: u16 a, b, c (each below the point count, three different points), in the
//         object's order, none repeating an earlier one from any of its corners (RepeatedFaces)
//   u8 aspect (0 fill, 1 true)  u8 segments (0 fixed, 1 adaptive)  u64 the model's vertices
//   "WVSE"
//
// A visible object has points, as in the native text, and only used slots
// are listed (IsUsedSlot). Links in one order
// only make every table's encoding unique (written again, a payload gives
// the same bytes) and every LinkPoints call of the reader an append; faces
// keep the object's order, each once. Version 1 had no faces, version 2
// no style and version 3 no segments: the child and its parent are one
// build, so only this version is read. The
// reader applies the native reader's caps, and takes only a text the native
// writer can write on one line, so that whatever arrives as binary can be
// saved as a scene file. Every count is checked against what the caps still
// allow before anything is allocated for it: a hostile length in a short
// payload fails at once instead of reserving memory; a face list's room grows
// with the faces that have arrived, never with its count alone.

namespace {

constexpr std::string_view kMagic = "WVSB";
constexpr std::string_view kEndMarker = "WVSE";
constexpr std::uint32_t kVersion = 4;
constexpr unsigned kVisibleFlag = 1U;
constexpr unsigned kAllocatedFlag = 2U;
constexpr std::size_t kPointBytes = 20;  // x, y, z, colour, label length
constexpr std::size_t kLinkBytes = 4;
constexpr std::uint32_t kLinksPerBatch = 4096;
constexpr std::size_t kFaceBytes = 6;
constexpr std::uint32_t kFacesPerBatch = 2048;
static_assert(kFacesPerBatch * kFaceBytes <= kLinksPerBatch * kLinkBytes);
// Progress is heard after this many points and links.
constexpr long kProgressStep = 4096;

// ---------------------------------------------------------------- writing

// The payload's integers and floats, put into the output's buffer as the
// layout has them.
class ByteWriter {
 public:
  explicit ByteWriter(OutputBuffer& out) : out_(out) {}

  void U8(unsigned value) { *Take(1) = static_cast<char>(value & 0xFFU); }
  void U16(std::uint16_t value) { Store16(Take(2), value); }
  void U32(std::uint32_t value) { Store32(Take(4), value); }
  void F32(float value) { U32(std::bit_cast<std::uint32_t>(value)); }
  void U64(std::uint64_t value) { Store64(Take(8), value); }
  void F64(double value) { U64(std::bit_cast<std::uint64_t>(value)); }
  void Bytes(std::string_view bytes) { out_.Put(bytes); }

  // A length and the bytes. A text the length cannot hold would put the rest
  // of the payload out of step, so it is refused.
  void Text(std::string_view text) {
    if (text.size() > UINT32_MAX) throw std::length_error("a scene text of 4 GiB or more");
    U32(static_cast<std::uint32_t>(text.size()));
    Bytes(text);
  }

 private:
  char* Take(std::size_t bytes) {
    char* at = out_.Room(bytes);
    out_.Advance(bytes);
    return at;
  }

  OutputBuffer& out_;
};

std::uint32_t LinkCount(const SceneObject& object) {
  std::size_t links = 0;
  for (std::size_t j = 0; j < object.Points.size(); ++j) links += object.Points[j].Links.targets().size();
  // At most 32,767 × 32,767 links, which fits.
  return static_cast<std::uint32_t>(links);
}

// The object's faces, each once (RepeatedFaces), in its order.
void WriteFaces(ByteWriter& out, const SceneObject& object) {
  const std::vector<bool> repeated = RepeatedFaces(object.faces);
  const auto faces = static_cast<std::uint32_t>(std::count(repeated.begin(), repeated.end(), false));
  out.U32(faces);
  for (std::size_t i = 0; i < object.faces.size(); ++i) {
    if (repeated[i]) continue;
    const Face& face = object.faces[i];
    out.U16(static_cast<std::uint16_t>(face.a));
    out.U16(static_cast<std::uint16_t>(face.b));
    out.U16(static_cast<std::uint16_t>(face.c));
  }
}

void WriteObject(ByteWriter& out, int slot, const SceneObject& object) {
  const bool allocated = object.Points.allocated();
  out.U8(static_cast<unsigned>(slot));
  out.U8((object.Visible ? kVisibleFlag : 0U) | (allocated ? kAllocatedFlag : 0U));
  out.F64(object.Pos.x);
  out.F64(object.Pos.y);
  out.F64(object.Pos.z);
  out.Text(object.Name);
  if (!allocated) return;
  const std::size_t count = object.Points.size();
  out.U32(static_cast<std::uint32_t>(count));
  for (std::size_t j = 0; j < count; ++j) {
    const ScenePoint& p = object.Points[j];
    out.F32(p.x);
    out.F32(p.y);
    out.F32(p.z);
    out.U32(static_cast<std::uint32_t>(p.Color));
    out.Text(p.Label);
  }
  out.U32(LinkCount(object));
  for (std::size_t j = 0; j < count; ++j) {
    for (const std::int16_t k : object.Points[j].Links.targets()) {
      out.U16(static_cast<std::uint16_t>(j));
      out.U16(static_cast<std::uint16_t>(k));
    }
  }
  WriteFaces(out, object);
}

// ---------------------------------------------------------------- reading

class PayloadReader {
 public:
  PayloadReader(std::istream& in, const SceneReadProgress& progress, const SceneReadLimits& limits)
      : buffer_(in.rdbuf()),
        progress_(progress),
        limits_(limits),
        scene_(std::make_unique<Scene>()),
        table_(&scene_->Objects) {}

  SceneReadResult Read() {
    return ReadWholeScene(scene_, [&] { ReadAll(); });
  }

 private:
  // The reason, after the slot and the point or link being read.
  [[noreturn]] void Fail(const std::string& reason) const {
    std::string where;
    if (slot_ >= 0) {
      where = "slot " + std::to_string(slot_);
      if (point_ >= 0) where += ", point " + std::to_string(point_);
      if (link_ >= 0) where += ", link " + std::to_string(link_);
      if (face_ >= 0) where += ", face " + std::to_string(face_);
      where += ": ";
    }
    FailRead(where + reason);
  }

  // Exactly `bytes` more bytes of the payload, never one beyond it: the
  // stream is asked for no more than the layout says must follow.
  void Take(char* into, std::size_t bytes) {
    if (bytes == 0) return;
    const auto wanted = static_cast<std::streamsize>(bytes);
    if (buffer_ == nullptr || buffer_->sgetn(into, wanted) != wanted) Fail("truncated");
  }

  const char* Take(std::size_t bytes) {
    Take(chunk_.data(), bytes);
    return chunk_.data();
  }

  std::uint32_t U8() { return static_cast<unsigned char>(*Take(1)); }
  std::uint32_t U32() { return Load32(Take(4)); }

  double F64(const char* what) {
    const double value = std::bit_cast<double>(Load64(Take(8)));
    if (!std::isfinite(value)) Fail(std::string(what) + " not finite");
    return value;
  }

  static float F32(const char* at) { return std::bit_cast<float>(Load32(at)); }

  // A name or a label of `length` bytes into `text`. Its size is checked
  // against both caps before any of it is read.
  void Text(std::uint32_t length, const char* what, std::string& text) {
    const auto too_long = [&] {
      Fail(std::string(what) + " longer than " + std::to_string(kMaxQuotedText) + " bytes as written");
    };
    // The quotes alone add two bytes to the written size.
    if (std::size_t{length} + 2 > kMaxQuotedText) too_long();
    if (length > kMaxSceneTextBytes - text_bytes_) Fail("more than 64 MiB of labels and names in all");
    text_bytes_ += length;
    text.resize(length);
    Take(text.data(), length);
    if (QuotedTextSize(text) > kMaxQuotedText) too_long();
  }

  void Tick(long items) {
    if (!progress_) return;
    since_progress_ += items;
    if (since_progress_ < kProgressStep) return;
    since_progress_ = 0;
    // Said as the native reader says it, with no place: it is not a fault.
    if (!progress_(points_read_)) FailRead("cancelled");
  }

  void ReadAll() {
    if (std::string_view(Take(4), 4) != kMagic) Fail("not a wireview scene payload");
    const std::uint32_t version = U32();
    if (version != kVersion) {
      Fail("unsupported version " + std::to_string(version) + " (this program reads " +
           std::to_string(kVersion) + ")");
    }
    const std::uint32_t objects = U32();
    if (objects > static_cast<std::uint32_t>(kSlotCount)) {
      Fail(std::to_string(objects) + " objects, but a scene has " + std::to_string(kSlotCount) + " slots");
    }
    int last = -1;
    for (std::uint32_t i = 0; i < objects; ++i) last = Object(last);
    const std::uint32_t aspect = U8();
    if (aspect > 1) Fail("unknown aspect " + std::to_string(aspect));
    scene_->style.aspect = aspect == 1 ? Aspect::True : Aspect::Fill;
    const std::uint32_t segments = U8();
    if (segments > 1) Fail("unknown segments " + std::to_string(segments));
    scene_->style.segments = segments == 1 ? Segments::Adaptive : Segments::Fixed;
    scene_->model_vertices = Load64(Take(8));
    if (std::string_view(Take(4), 4) != kEndMarker) Fail("no end marker after the style");
  }

  // Reads one object after slot `last`, and returns its slot.
  int Object(int last) {
    const auto slot = static_cast<int>(U8());
    if (slot >= kSlotCount) {
      Fail("slot " + std::to_string(slot) + " out of range (0 to " + std::to_string(kSlotCount - 1) + ")");
    }
    if (slot == last) Fail("slot " + std::to_string(slot) + " is given twice");
    if (slot < last) Fail("slot " + std::to_string(slot) + " comes after slot " + std::to_string(last));
    slot_ = slot;
    const std::uint32_t flags = U8();
    if ((flags & ~(kVisibleFlag | kAllocatedFlag)) != 0)
      Fail("unknown bits in flags " + std::to_string(flags));
    const bool visible = (flags & kVisibleFlag) != 0;
    const bool allocated = (flags & kAllocatedFlag) != 0;
    if (visible && !allocated) Fail("a visible object needs points");
    const double x = F64("position x");
    const double y = F64("position y");
    const double z = F64("position z");
    SceneObject& object = SlotAt(*table_, slot);
    object.Pos = MakeVector(x, y, z);
    Text(U32(), "name", object.Name);
    if (allocated) {
      Points();
      Links();
      Faces();
    }
    object.Visible = visible;
    // The writer leaves such a slot out, and the same table has one payload.
    if (!IsUsedSlot(object)) Fail("an unused slot: hidden, unnamed, at the origin and without points");
    slot_ = -1;
    return slot;
  }

  void Points() {
    const std::uint32_t count = U32();
    if (count < 1 || count > static_cast<std::uint32_t>(kMaxUpper) + 1) {
      Fail("point count " + std::to_string(count) + " out of range (1 to " + std::to_string(kMaxUpper + 1) +
           ")");
    }
    if (static_cast<long>(count) > limits_.points - total_points_) {
      Fail("more than " + std::to_string(limits_.points) + " points in all");
    }
    total_points_ += count;
    AllocPoints(*table_, slot_, static_cast<int>(count) - 1);
    count_ = count;
    for (point_ = 0; point_ < static_cast<int>(count); ++point_) {
      const char* at = Take(kPointBytes);
      const float px = F32(at);
      const float py = F32(at + 4);
      const float pz = F32(at + 8);
      const std::uint32_t colour = Load32(at + 12);
      const std::uint32_t label_length = Load32(at + 16);
      if (!std::isfinite(px)) Fail("x not finite");
      if (!std::isfinite(py)) Fail("y not finite");
      if (!std::isfinite(pz)) Fail("z not finite");
      if (colour > 0xFFFFFFU) Fail("colour " + std::to_string(colour) + " out of range");
      Text(label_length, "label", label_);
      SetPoint(*table_, slot_, point_, px, py, pz, static_cast<Colour>(colour), label_);
      ++points_read_;
      Tick(1);
    }
    point_ = -1;
  }

  void Links() {
    const std::uint32_t links = U32();
    const std::uint64_t possible = std::uint64_t{count_} * count_;
    if (links > possible) {
      Fail(std::to_string(links) + " links, but " + std::to_string(count_) + " points have at most " +
           std::to_string(possible));
    }
    if (static_cast<long>(links) > limits_.links - total_links_) {
      Fail("more than " + std::to_string(limits_.links) + " links in all");
    }
    total_links_ += links;
    const std::uint32_t last_point = count_ - 1;
    std::uint32_t previous = 0;  // from << 16 | to of the link before
    std::uint32_t done = 0;
    while (done < links) {
      const std::uint32_t batch = std::min(links - done, kLinksPerBatch);
      const char* at = Take(batch * kLinkBytes);
      for (std::uint32_t i = 0; i < batch; ++i, at += kLinkBytes) {
        link_ = static_cast<long>(done + i);
        const std::uint32_t from = Load16(at);
        const std::uint32_t to = Load16(at + 2);
        if (from > last_point || to > last_point) {
          Fail("point index " + std::to_string(std::max(from, to)) +
               " out of range (the object's last point is " + std::to_string(last_point) + ")");
        }
        const std::uint32_t key = from << 16 | to;
        if (link_ > 0 && key <= previous) {
          const std::string pair = std::to_string(from) + " " + std::to_string(to);
          if (key == previous) Fail("link " + pair + " is given twice");
          Fail("link " + pair + " comes after link " + std::to_string(previous >> 16) + " " +
               std::to_string(previous & 0xFFFFU));
        }
        previous = key;
        LinkPoints(*table_, slot_, static_cast<int>(from), static_cast<int>(to));
      }
      done += batch;
      Tick(batch);
    }
    link_ = -1;
  }

  void Faces() {
    const std::uint32_t faces = U32();
    // Three different points a face, and a face once from whichever corner:
    // n points have n (n - 1) (n - 2) / 3 faces at most.
    const std::uint64_t n = count_;
    const std::uint64_t possible = n < 3 ? 0 : n * (n - 1) * (n - 2) / 3;
    if (faces > possible) {
      Fail(std::to_string(faces) + " faces, but " + std::to_string(count_) + " points have at most " +
           std::to_string(possible));
    }
    if (static_cast<long>(faces) > limits_.faces - total_faces_) {
      Fail("more than " + std::to_string(limits_.faces) + " faces in all");
    }
    total_faces_ += faces;
    std::vector<Face>& list = SlotAt(*table_, slot_).faces;
    const std::uint32_t last_point = count_ - 1;
    std::uint32_t done = 0;
    while (done < faces) {
      const std::uint32_t batch = std::min(faces - done, kFacesPerBatch);
      // Room for what has arrived and as much again, up to the count: a
      // payload cut short never holds room for the faces it only announced.
      if (list.capacity() < std::size_t{done} + batch) {
        list.reserve(std::min<std::size_t>(faces, std::max<std::size_t>(2 * list.capacity(), done + batch)));
      }
      face_ = -1;
      const char* at = Take(batch * kFaceBytes);
      for (std::uint32_t i = 0; i < batch; ++i, at += kFaceBytes) {
        face_ = static_cast<long>(done + i);
        const std::uint32_t a = Load16(at);
        const std::uint32_t b = Load16(at + 2);
        const std::uint32_t c = Load16(at + 4);
        if (a > last_point || b > last_point || c > last_point) {
          Fail("point index " + std::to_string(std::max({a, b, c})) +
               " out of range (the object's last point is " + std::to_string(last_point) + ")");
        }
        if (a == b || b == c || a == c) {
          Fail("face " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) +
               " needs three different points");
        }
        AddFace(*table_, slot_, static_cast<int>(a), static_cast<int>(b), static_cast<int>(c));
      }
      done += batch;
      Tick(batch);
    }
    // The writer gives each face once; one given twice is no payload of it.
    const std::vector<bool> repeated = RepeatedFaces(list);
    const auto first = std::find(repeated.begin(), repeated.end(), true);
    if (first != repeated.end()) {
      face_ = first - repeated.begin();
      const Face& face = list[static_cast<std::size_t>(face_)];
      Fail("face " + std::to_string(face.a) + " " + std::to_string(face.b) + " " + std::to_string(face.c) +
           " is given twice");
    }
    face_ = -1;
  }

  std::streambuf* buffer_;
  const SceneReadProgress& progress_;
  const SceneReadLimits limits_;
  std::unique_ptr<Scene> scene_;
  SceneTable* table_;
  std::array<char, kLinksPerBatch * kLinkBytes> chunk_{};  // a batch of links, or a point
  std::string label_;
  int slot_ = -1;
  int point_ = -1;
  long link_ = -1;
  long face_ = -1;
  std::uint32_t count_ = 0;  // the current object's points
  long points_read_ = 0;
  long since_progress_ = 0;
  long total_points_ = 0;
  long total_links_ = 0;
  long total_faces_ = 0;
  std::size_t text_bytes_ = 0;
};

}  // namespace

void WriteSceneBinary(const Scene& scene, OutputBuffer& out) {
  const SceneTable& objects = scene.Objects;
  ByteWriter writer(out);
  writer.Bytes(kMagic);
  writer.U32(kVersion);
  const auto used = std::count_if(objects.begin(), objects.end(), IsUsedSlot);
  writer.U32(static_cast<std::uint32_t>(used));
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const SceneObject& object = objects[static_cast<std::size_t>(slot)];
    if (IsUsedSlot(object)) WriteObject(writer, slot, object);
  }
  writer.U8(scene.style.aspect == Aspect::True ? 1U : 0U);
  writer.U8(scene.style.segments == Segments::Adaptive ? 1U : 0U);
  writer.U64(scene.model_vertices);
  writer.Bytes(kEndMarker);
}

void WriteSceneBinary(const Scene& scene, std::ostream& out) {
  OutputBuffer buffer(out);
  WriteSceneBinary(scene, buffer);
  buffer.Flush();
}

SceneReadResult ReadSceneBinary(std::istream& in, const SceneReadProgress& progress,
                                const SceneReadLimits& limits) {
  PayloadReader reader(in, progress, limits);
  return reader.Read();
}

}  // namespace wireview
