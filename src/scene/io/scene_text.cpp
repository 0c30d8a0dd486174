#include "scene/io/scene_text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <istream>
#include <numeric>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <system_error>
#include <utility>
#include <vector>

#include "io/line_reader.hpp"
#include "io/output_buffer.hpp"
#include "io/shown_text.hpp"
#include "scene/io/read_failure.hpp"

namespace wireview {

// The format, one record a line ('#' starts a comment line; blank lines are
// skipped):
//
//   wireview-scene 4
//   style [aspect fill|true] [segments fixed|adaptive]
//                                     (at most once: how the scene asks to be drawn)
//   flight SLOT                       (at most once: the object Enter flies)
//   object SLOT "NAME" visible|hidden POSX POSY POSZ
//   points COUNT
//   point X Y Z COLOUR "LABEL"        (COUNT of them at most, points 0, 1, ...)
//   link FROM TO
//   face A B C                        (three different points of the object)
//   end
//
// An object's records follow its object line. Numbers are written in the
// shortest form that reads back to the same value: Pos as 64-bit floats, the
// coordinates as 32-bit floats. Texts are quoted; a quote, a backslash and
// every byte that is not printable UTF-8 are escaped (\" \\ \n \t \xHH), so a
// label may hold any byte sequence. The end record makes a truncated file an
// error rather than a smaller scene. Version 3 is the same without the style
// record, version 2 without the face record too, and version 1 without the
// flight record as well; a scene is written in the oldest version that holds
// it. A style names each of its settings at most once; one left out keeps
// the default of a scene that says nothing (SceneStyle).

namespace {

// ---------------------------------------------------------------- writing

// Numbers are formatted straight into the output's buffer, in the shortest
// form that reads back to the same value.
template <typename Number>
void PutNumber(OutputBuffer& out, Number value) {
  // The longest shortest-form double has 24 characters, as in -2.2250738585072014e-308, and a
  // 64-bit integer has at most 20, so the conversion always fits. Advance then keeps only the
  // bytes really used.
  constexpr std::size_t kMaxNumber = 32;
  char* text = out.Room(kMaxNumber);
  const auto res = std::to_chars(text, text + kMaxNumber, value);
  out.Advance(static_cast<std::size_t>(res.ptr - text));
}

// Calls put(bytes) for the quoted form of `text`, piece by piece.
template <typename Put>
void Quote(std::string_view text, Put&& put) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  put(std::string_view("\""));
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    // These two have to be caught before PrintableUtf8, which would pass them as printable and so
    // end the text early or start a false escape.
    if (c == '"' || c == '\\') {
      const char escaped[2] = {'\\', c};
      put(std::string_view(escaped, 2));
      ++i;
    } else if (c == '\n') {
      put(std::string_view("\\n"));
      ++i;
    } else if (c == '\t') {
      put(std::string_view("\\t"));
      ++i;
    } else if (const std::size_t length = PrintableUtf8(text, i); length != 0) {
      // A whole sequence goes out unchanged, and i steps over all its bytes.
      put(text.substr(i, length));
      i += length;
    } else {
      // Only one byte is escaped before the scan resumes, so a broken sequence loses nothing after
      // it: the bytes C3 28 come out as \xC3 followed by a plain parenthesis.
      const auto b = static_cast<unsigned char>(c);
      const char escaped[4] = {'\\', 'x', kHex[b >> 4], kHex[b & 0xFU]};
      put(std::string_view(escaped, 4));
      ++i;
    }
  }
  put(std::string_view("\""));
}

void PutQuoted(OutputBuffer& out, std::string_view text) {
  Quote(text, [&](std::string_view piece) { out.Put(piece); });
}

// Compares bits rather than values, so -0.0 does not count as zero. A slot whose only content is a
// negative zero in Pos is therefore still written.
bool IsZeroBits(const Vector& v) {
  return std::bit_cast<std::uint64_t>(v.x) == 0 && std::bit_cast<std::uint64_t>(v.y) == 0 &&
         std::bit_cast<std::uint64_t>(v.z) == 0;
}

// ---------------------------------------------------------------- reading

// The header line without a byte-order mark (some editors write one) and
// without trailing blanks.
std::string_view TrimHeader(std::string_view first_line) {
  if (first_line.substr(0, 3) == "\xEF\xBB\xBF") first_line.remove_prefix(3);
  while (!first_line.empty() &&
         (first_line.back() == ' ' || first_line.back() == '\t' || first_line.back() == '\r')) {
    first_line.remove_suffix(1);
  }
  return first_line;
}

// At most the first 40 bytes of a word of a line, for a message: cut at a
// character's start, so that the message stays UTF-8 (the line is).
std::string Excerpt(std::string_view word) {
  constexpr std::size_t kMostBytes = 40;
  if (word.size() <= kMostBytes) return std::string(word);
  std::size_t end = kMostBytes;
  while (end > 0 && (static_cast<unsigned char>(word[end]) & 0xC0U) == 0x80U) --end;
  return std::string(word.substr(0, end));
}

// The version a header line names: 1 to 4, or 0 for any other line.
int HeaderVersion(std::string_view first_line) {
  const std::string_view line = TrimHeader(first_line);
  if (line == "wireview-scene 1") return 1;
  if (line == kSceneTextHeaderWithoutFaces) return 2;
  if (line == kSceneTextHeaderWithFaces) return 3;
  if (line == kSceneTextHeader) return 4;
  return 0;
}

// A face's corners turned so that its smallest index comes first, as one
// number of `bits` bits a corner: the same number for the face whichever
// corner it is given from.
std::uint64_t FaceKey(const Face& face, int bits) {
  const auto corner = [](std::int16_t index) { return std::uint64_t{static_cast<std::uint16_t>(index)}; };
  std::uint64_t a = corner(face.a);
  std::uint64_t b = corner(face.b);
  std::uint64_t c = corner(face.c);
  if (b < a && b < c) {
    std::swap(a, b);  // b a c
    std::swap(b, c);  // b c a
  } else if (c < a && c < b) {
    std::swap(a, c);  // c b a
    std::swap(b, c);  // c a b
  }
  return (a << bits | b) << bits | c;
}

// A fault of the file: its reason; the line is added where it is caught.
[[noreturn]] void Fail(std::string reason) { FailRead(std::move(reason)); }

// The fields of one record: words separated by blanks, and quoted texts.
class Fields {
 public:
  // Keeps a view of the line, as do the words it returns, so the line must stay unchanged while
  // they are in use.
  explicit Fields(std::string_view line) : line_(line) {}

  bool AtEnd() {
    SkipBlanks();
    return at_ >= line_.size();
  }

  std::string_view Word() {
    SkipBlanks();
    if (at_ >= line_.size()) Fail("missing field");
    const std::size_t start = at_;
    while (at_ < line_.size() && line_[at_] != ' ' && line_[at_] != '\t') ++at_;
    return line_.substr(start, at_ - start);
  }

  // Parses one word as a number and insists that the whole word is used: 12x is malformed, and so
  // is +1, since from_chars takes no plus sign. The bounds apply to integers only; for
  // floating-point types they are ignored.
  template <typename T>
  T Number(T low, T high) {
    const std::string_view word = Word();
    T value{};
    const auto res = std::from_chars(word.data(), word.data() + word.size(), value);
    if (res.ec == std::errc::result_out_of_range) Fail("number out of range: " + std::string(word));
    if (res.ec != std::errc() || res.ptr != word.data() + word.size()) {
      Fail("malformed number: " + std::string(word));
    }
    // from_chars accepts inf and nan as words, so they have to be refused here.
    if constexpr (std::is_floating_point_v<T>) {
      if (!std::isfinite(value)) Fail("number out of range: " + std::string(word));
    } else {
      if (value < low || value > high) Fail("number out of range: " + std::string(word));
    }
    return value;
  }

  double Real() { return Number<double>(0, 0); }
  // Parsed directly as a 32-bit float, so the text is rounded once, and a value such as 1e39 is
  // out of range.
  float Real32() { return Number<float>(0, 0); }
  long Integer(long low, long high) { return Number<long>(low, high); }

  // Undoes Quote. Blanks inside the quotes belong to the text, which is why such a field cannot be
  // read with Word.
  std::string Quoted() {
    SkipBlanks();
    if (at_ >= line_.size()) Fail("missing field");
    if (line_[at_] != '"') Fail("expected a quoted text");
    ++at_;
    std::string text;
    while (true) {
      if (at_ >= line_.size()) Fail("unterminated text");
      const char c = line_[at_++];
      if (c == '"') break;
      if (c != '\\') {
        text += c;
        continue;
      }
      // A backslash as the last character of the line has nothing to escape.
      if (at_ >= line_.size()) Fail("unterminated text");
      const char e = line_[at_++];
      switch (e) {
        case '"': text += '"'; break;
        case '\\': text += '\\'; break;
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'x': {
          const auto digit = [&](char h) -> int {
            if (h >= '0' && h <= '9') return h - '0';
            if (h >= 'A' && h <= 'F') return h - 'A' + 10;
            if (h >= 'a' && h <= 'f') return h - 'a' + 10;
            Fail("bad escape in text");
          };
          // Both digits must lie within the line before either is read.
          if (at_ + 2 > line_.size()) Fail("bad escape in text");
          // Digits of either case are taken: \x4a gives 4 * 16 + 10 = 74.
          const int value = digit(line_[at_]) * 16 + digit(line_[at_ + 1]);
          at_ += 2;
          text += static_cast<char>(value);
          break;
        }
        default: Fail("bad escape in text");
      }
    }
    // Without this check, a field glued to the closing quote would pass as a separate one.
    if (at_ < line_.size() && line_[at_] != ' ' && line_[at_] != '\t') Fail("expected a blank after a text");
    // The cap is on the form Quote would write, not on the spelling in the file: \x41 takes four
    // bytes here but counts as one, being written back as A.
    if (QuotedTextSize(text) > kMaxQuotedText)
      Fail("a text longer than " + std::to_string(kMaxQuotedText) + " bytes as written");
    return text;
  }

  void End() {
    if (!AtEnd()) Fail("extra field");
  }

 private:
  void SkipBlanks() {
    while (at_ < line_.size() && (line_[at_] == ' ' || line_[at_] == '\t')) ++at_;
  }
  std::string_view line_;
  std::size_t at_ = 0;
};

// Control characters fail too, as PrintableUtf8 gives 0 for them; within a text they must be
// escaped. The tab is let through because it separates fields.
bool IsValidUtf8(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == '\t') {
      ++i;
      continue;
    }
    const std::size_t length = PrintableUtf8(line, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

class SceneReader {
 public:
  SceneReader(std::istream& in, const SceneReadProgress& progress, const SceneReadLimits& limits)
      : lines_(in.rdbuf(), kSceneTextLines),
        progress_(progress),
        limits_(limits),
        scene_(std::make_unique<Scene>()),
        table_(&scene_->Objects) {}

  SceneReadResult Read() {
    SceneReadResult result = ReadWholeScene(scene_, [&] { ReadAll(); });
    // line_number_ is the line being read when the fault was thrown, unless the check that failed
    // first set it back to an earlier record.
    if (!result.ok()) result.line = line_number_;
    return result;
  }

 private:
  void ReadAll() {
    std::string line;
    if (!NextLine(line)) Fail("empty file: not a wireview scene");
    version_ = HeaderVersion(line);
    if (version_ == 0) {
      if (IsSceneTextHeader(line)) {
        Fail("unsupported scene format version (this program reads versions 1 to 4, \"" +
             std::string(kSceneTextHeader) + "\" the newest)");
      }
      Fail("not a wireview scene (the first line is not \"" + std::string(kSceneTextHeader) + "\")");
    }
    bool ended = false;
    while (NextLine(line)) {
      // Every few thousand lines, whatever they hold, the reader reports and
      // may be told to stop, so that a cancel is prompt in any file.
      if (progress_ && ++since_progress_ >= 4096) {
        since_progress_ = 0;
        if (!progress_(total_filled_ + filled_)) Fail("cancelled");
      }
      if (line.empty() || line.front() == '#' || IsBlank(line)) continue;
      if (ended) Fail("records after the end record");
      if (!IsValidUtf8(line)) Fail("not UTF-8 text");
      Fields fields(line);
      const std::string_view record = fields.Word();
      if (record == "point") {
        Point(fields);
      } else if (record == "link") {
        Link(fields);
      } else if (record == "face" && version_ >= 3) {
        FaceRecord(fields);
      } else if (record == "object") {
        FinishObject();
        Object(fields);
      } else if (record == "points") {
        Points(fields);
      } else if (record == "flight" && version_ >= 2) {
        FinishObject();
        Flight(fields);
      } else if (record == "style" && version_ >= 4) {
        FinishObject();
        Style(fields);
      } else if (record == "end") {
        fields.End();
        FinishObject();
        CheckFlight();
        ended = true;
      } else {
        Fail("unknown record: " + Excerpt(record));
      }
    }
    if (!ended) {
      ++line_number_;
      Fail("the file ends without its end record (truncated?)");
    }
  }

  static bool IsBlank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
  }

  // The line number counts the line being read, so that a line too long to
  // read is named too.
  bool NextLine(std::string& line) {
    ++line_number_;
    switch (lines_.Next(line)) {
      case LineReader::Result::Line: return true;
      case LineReader::Result::TooLong: Fail(lines_.TooLongReason());
      // A stream buffer ends where its reads fail; its owner knows why.
      case LineReader::Result::End:
      case LineReader::Result::Error: break;
    }
    // No line was read, so the count goes back to the last real one.
    --line_number_;
    return false;
  }

  // The object that records apply to. slot_ is -1 before the first object line and again after
  // each FinishObject, so stray records fail here instead of indexing the table with -1.
  SceneObject& Current() {
    if (slot_ < 0) Fail("a record before the first object");
    return (*table_)[static_cast<std::size_t>(slot_)];
  }

  // Counts the decoded bytes of names and labels over the whole file, not their escaped spelling.
  void CountText(std::size_t bytes) {
    text_bytes_ += bytes;
    if (text_bytes_ > kMaxSceneTextBytes) Fail("more than 64 MiB of labels and names in all");
  }

  void Flight(Fields& fields) {
    const long slot = fields.Integer(0, kSlotCount - 1);
    fields.End();
    if (scene_->flight_slot != kNoFlight) Fail("the flight is given twice");
    scene_->flight_slot = static_cast<int>(slot);
    flight_line_ = line_number_;
  }

  void Style(Fields& fields) {
    if (style_given_) Fail("the style is given twice");
    style_given_ = true;
    bool aspect = false;
    bool segments = false;
    while (!fields.AtEnd()) {
      const std::string_view setting = fields.Word();
      if (setting == "aspect") {
        if (aspect) Fail("the style gives the aspect twice");
        aspect = true;
        const std::string_view word = fields.Word();
        const std::optional<Aspect> value = AspectOfWord(word);
        if (!value) Fail("unknown aspect: " + Excerpt(word) + " (expected fill or true)");
        scene_->style.aspect = *value;
      } else if (setting == "segments") {
        if (segments) Fail("the style gives the segments twice");
        segments = true;
        const std::string_view word = fields.Word();
        const std::optional<Segments> value = SegmentsOfWord(word);
        if (!value) {
          Fail("unknown segments: " + Excerpt(word) + " (expected fixed or adaptive)");
        }
        scene_->style.segments = *value;
      } else {
        Fail("unknown style setting: " + Excerpt(setting));
      }
    }
  }

  // The flying object must be one the file gives.
  void CheckFlight() {
    if (scene_->flight_slot == kNoFlight || seen_[static_cast<std::size_t>(scene_->flight_slot)]) return;
    // Blames the flight record rather than the end record at which the check runs.
    line_number_ = flight_line_;
    Fail("the flight names slot " + std::to_string(scene_->flight_slot) + ", which the file does not give");
  }

  void Object(Fields& fields) {
    const long slot = fields.Integer(0, kSlotCount - 1);
    std::string name = fields.Quoted();
    const std::string_view visibility = fields.Word();
    if (visibility != "visible" && visibility != "hidden") Fail("expected visible or hidden");
    const double x = fields.Real();
    const double y = fields.Real();
    const double z = fields.Real();
    fields.End();
    // All fields are parsed and the slot is known to be new before the reader's state or the table
    // changes.
    if (seen_[static_cast<std::size_t>(slot)]) Fail("slot " + std::to_string(slot) + " is given twice");
    seen_[static_cast<std::size_t>(slot)] = true;
    CountText(name.size());

    slot_ = static_cast<int>(slot);
    object_line_ = line_number_;
    sized_ = false;
    filled_ = 0;
    // Kept aside rather than set on the object, because whether it has points is known only when
    // its records end.
    visible_ = visibility == "visible";
    SceneObject& object = SlotAt(*table_, slot_);
    object.Name = std::move(name);
    object.Pos = MakeVector(x, y, z);
  }

  void Points(Fields& fields) {
    // Called only for its check that an object is open.
    Current();
    const long count = fields.Integer(1, kMaxUpper + 1);
    fields.End();
    if (sized_) Fail("the object's points are given twice");
    // The declared count is charged against the cap before anything is allocated, so a file cannot
    // claim memory with counts alone. Points never given still count.
    if (total_points_ + count > limits_.points) {
      Fail("more than " + std::to_string(limits_.points) + " points in all");
    }
    total_points_ += count;
    AllocPoints(*table_, slot_, static_cast<int>(count - 1));
    sized_ = true;
  }

  void Point(Fields& fields) {
    SceneObject& object = Current();
    if (!sized_) Fail("a point before the object's points record");
    const float x = fields.Real32();
    const float y = fields.Real32();
    const float z = fields.Real32();
    const auto colour = static_cast<Colour>(fields.Integer(0, 0xFFFFFF));
    const std::string label = fields.Quoted();
    fields.End();
    // filled_ is the index the next point gets, so with a count of 8 the ninth point record
    // arrives with filled_ at 8 and is refused. Fewer points than the count are accepted.
    if (static_cast<std::size_t>(filled_) >= object.Points.size()) {
      Fail("more points than the object's count of " + std::to_string(object.Points.size()));
    }
    CountText(label.size());
    SetPoint(*table_, slot_, filled_, x, y, z, colour, label);
    ++filled_;
  }

  void Link(Fields& fields) {
    SceneObject& object = Current();
    if (!sized_) Fail("a link before the object's points record");
    const long from = fields.Integer(0, kMaxUpper);
    const long to = fields.Integer(0, kMaxUpper);
    fields.End();
    const long last = object.Points.UBound();
    // Checked against the declared size and not against filled_, so a link may come before the
    // point records it refers to.
    if (from > last || to > last) {
      Fail("point index out of range (the object's last point is " + std::to_string(last) + ")");
    }
    // Counts link records, repeated ones included, which also bounds the length of pending_links_.
    if (++total_links_ > limits_.links) Fail("more than " + std::to_string(limits_.links) + " links in all");
    // Kept and set in increasing order when the object ends, so that every
    // LinkPoints call appends: links in any order cost no more than sorted
    // ones.
    pending_links_.push_back(static_cast<std::uint32_t>(from) << 16 | static_cast<std::uint32_t>(to));
  }

  void FaceRecord(Fields& fields) {
    SceneObject& object = Current();
    if (!sized_) Fail("a face before the object's points record");
    const long a = fields.Integer(0, kMaxUpper);
    const long b = fields.Integer(0, kMaxUpper);
    const long c = fields.Integer(0, kMaxUpper);
    fields.End();
    const long last = object.Points.UBound();
    if (a > last || b > last || c > last) {
      Fail("point index out of range (the object's last point is " + std::to_string(last) + ")");
    }
    if (a == b || b == c || a == c) Fail("a face needs three different points");
    // Counted before it is stored, repeats too, as links are.
    if (++total_faces_ > limits_.faces) Fail("more than " + std::to_string(limits_.faces) + " faces in all");
    AddFace(*table_, slot_, static_cast<int>(a), static_cast<int>(b), static_cast<int>(c));
  }

  // A repeated face is one face: only its first appearance stays, and the
  // list keeps no more room than it needs.
  static void KeepFacesOnce(std::vector<Face>& faces) {
    if (faces.size() > 1) {
      const std::vector<bool> repeated = RepeatedFaces(faces);
      std::size_t kept = 0;
      for (std::size_t i = 0; i < faces.size(); ++i) {
        if (!repeated[i]) faces[kept++] = faces[i];
      }
      faces.resize(kept);
    }
    faces.shrink_to_fit();
  }

  void FinishObject() {
    if (slot_ < 0) return;
    std::sort(pending_links_.begin(), pending_links_.end());
    for (const std::uint32_t link : pending_links_) {
      LinkPoints(*table_, slot_, static_cast<int>(link >> 16), static_cast<int>(link & 0xFFFFU));
    }
    pending_links_.clear();
    SceneObject& object = (*table_)[static_cast<std::size_t>(slot_)];
    KeepFacesOnce(object.faces);
    if (visible_ && !object.Points.allocated()) {
      line_number_ = object_line_;
      Fail("a visible object needs points");
    }
    object.Visible = visible_;
    total_filled_ += filled_;
    filled_ = 0;
    slot_ = -1;
  }

  LineReader lines_;
  const SceneReadProgress& progress_;
  const SceneReadLimits limits_;
  std::unique_ptr<Scene> scene_;
  SceneTable* table_;
  std::array<bool, kSlotCount> seen_{};
  int version_ = 0;
  long flight_line_ = 0;
  bool style_given_ = false;
  long line_number_ = 0;
  int slot_ = -1;
  long object_line_ = 0;
  bool sized_ = false;
  bool visible_ = false;
  int filled_ = 0;
  long total_filled_ = 0;
  long since_progress_ = 0;
  long total_points_ = 0;
  long total_links_ = 0;
  long total_faces_ = 0;
  std::size_t text_bytes_ = 0;
  std::vector<std::uint32_t> pending_links_;
};

}  // namespace

// Runs the writer's own Quote and adds up the pieces, so the size cannot drift from what is
// written. The text a"b measures 6: two quotes, two letters and a two-byte escape.
std::size_t QuotedTextSize(std::string_view text) {
  std::size_t size = 0;
  Quote(text, [&](std::string_view piece) { size += piece.size(); });
  return size;
}

// A slot still in its start state has nothing to write.
bool IsUsedSlot(const SceneObject& object) {
  return object.Points.allocated() || object.Visible || !object.Name.empty() || !IsZeroBits(object.Pos);
}

std::vector<bool> RepeatedFaces(std::span<const Face> faces) {
  std::vector<bool> repeated(faces.size(), false);
  if (faces.size() < 2) return repeated;
  // The faces are put in the order of their keys, and of their places among
  // equal keys: the first of a run is the first appearance, the rest repeat
  // it. An object's points count in 15 bits, so its faces' keys take 45 and
  // leave 19 for the place: up to half a million faces, which any object of
  // a real model keeps within, sort as single numbers.
  constexpr int kCornerBits = 15;
  constexpr int kPlaceBits = 64 - 3 * kCornerBits;
  // Below this many, a comparison sort beats the three passes of a radix
  // sort over 32,768 buckets.
  constexpr std::size_t kRadixFaces = 8192;
  const bool packed = faces.size() <= std::size_t{1} << kPlaceBits &&
                      std::all_of(faces.begin(), faces.end(),
                                  [](const Face& face) { return face.a >= 0 && face.b >= 0 && face.c >= 0; });
  if (packed) {
    std::vector<std::uint64_t> order(faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i) {
      order[i] = FaceKey(faces[i], kCornerBits) << kPlaceBits | i;
    }
    if (order.size() < kRadixFaces) {
      std::sort(order.begin(), order.end());
    } else {
      // A corner at a time, last corner first, each pass keeping the order
      // of the one before: the places, in order from the start, stay in order
      // among equal keys. Three passes over the list, whatever it holds.
      std::vector<std::uint64_t> sorted(order.size());
      std::vector<std::uint32_t> starts(std::size_t{1} << kCornerBits);
      constexpr std::uint64_t kCorner = (std::uint64_t{1} << kCornerBits) - 1;
      for (int pass = 0; pass < 3; ++pass) {
        const int shift = kPlaceBits + pass * kCornerBits;
        std::fill(starts.begin(), starts.end(), 0U);
        for (const std::uint64_t value : order) ++starts[value >> shift & kCorner];
        std::uint32_t start = 0;
        for (std::uint32_t& count : starts) start += std::exchange(count, start);
        for (const std::uint64_t value : order) sorted[starts[value >> shift & kCorner]++] = value;
        order.swap(sorted);
      }
    }
    constexpr std::uint64_t kPlace = (std::uint64_t{1} << kPlaceBits) - 1;
    for (std::size_t i = 1; i < order.size(); ++i) {
      if (order[i] >> kPlaceBits == order[i - 1] >> kPlaceBits) repeated[order[i] & kPlace] = true;
    }
    return repeated;
  }
  if (faces.size() > UINT32_MAX) throw std::length_error("more than 4 G faces in one object");
  std::vector<std::uint64_t> keys(faces.size());
  std::transform(faces.begin(), faces.end(), keys.begin(),
                 [](const Face& face) { return FaceKey(face, 16); });
  std::vector<std::uint32_t> order(faces.size());
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t x, std::uint32_t y) { return keys[x] != keys[y] ? keys[x] < keys[y] : x < y; });
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (keys[order[i]] == keys[order[i - 1]]) repeated[order[i]] = true;
  }
  return repeated;
}

bool IsSceneTextHeader(std::string_view first_line) {
  const std::string_view line = TrimHeader(first_line);
  if (line.substr(0, kSceneTextName.size()) != kSceneTextName) return false;
  const std::string_view rest = line.substr(kSceneTextName.size());
  // The name has to end there or be followed by a blank, so a longer word that merely begins with
  // it is no header. The version is not judged here.
  return rest.empty() || rest.front() == ' ' || rest.front() == '\t';
}

void WriteSceneText(const Scene& scene, OutputBuffer& out) {
  const SceneTable& objects = scene.Objects;
  const bool faces = std::any_of(objects.begin(), objects.end(), [](const SceneObject& object) {
    return IsUsedSlot(object) && object.Points.allocated() && !object.faces.empty();
  });
  const bool styled = scene.style != SceneStyle{};
  out.Put(styled ? kSceneTextHeader : faces ? kSceneTextHeaderWithFaces : kSceneTextHeaderWithoutFaces);
  out.Put("\n# object SLOT \"NAME\" visible|hidden POSX POSY POSZ; points COUNT;\n");
  out.Put("# point X Y Z COLOUR \"LABEL\" (points 0, 1, ... in order); link FROM TO\n");
  if (faces) out.Put("# face A B C (a triangle of the object's points that hides what is behind it)\n");
  if (styled) {
    // Every setting is written, so that the record says the whole style.
    out.Put("style aspect ");
    out.Put(AspectWord(scene.style.aspect));
    out.Put(" segments ");
    out.Put(SegmentsWord(scene.style.segments));
    out.Put('\n');
  }
  if (scene.flight_slot != kNoFlight) {
    out.Put("flight ");
    PutNumber(out, long{scene.flight_slot});
    out.Put('\n');
  }
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const SceneObject& object = objects[static_cast<std::size_t>(slot)];
    if (!IsUsedSlot(object)) continue;
    out.Put("object ");
    PutNumber(out, long{slot});
    out.Put(' ');
    PutQuoted(out, object.Name);
    out.Put(object.Visible ? " visible " : " hidden ");
    PutNumber(out, object.Pos.x);
    out.Put(' ');
    PutNumber(out, object.Pos.y);
    out.Put(' ');
    PutNumber(out, object.Pos.z);
    out.Put('\n');
    if (!object.Points.allocated()) continue;
    const std::size_t count = object.Points.size();
    out.Put("points ");
    PutNumber(out, static_cast<long>(count));
    out.Put('\n');
    for (std::size_t j = 0; j < count; ++j) {
      const ScenePoint& p = object.Points[j];
      out.Put("point ");
      PutNumber(out, p.x);
      out.Put(' ');
      PutNumber(out, p.y);
      out.Put(' ');
      PutNumber(out, p.z);
      out.Put(' ');
      PutNumber(out, long{p.Color});
      out.Put(' ');
      PutQuoted(out, p.Label);
      out.Put('\n');
    }
    for (std::size_t j = 0; j < count; ++j) {
      object.Points[j].Links.ForEachSet([&](std::int16_t k) {
        out.Put("link ");
        PutNumber(out, static_cast<long>(j));
        out.Put(' ');
        PutNumber(out, long{k});
        out.Put('\n');
      });
    }
    if (object.faces.empty()) continue;
    const std::vector<bool> repeated = RepeatedFaces(object.faces);
    for (std::size_t i = 0; i < object.faces.size(); ++i) {
      if (repeated[i]) continue;
      const Face& face = object.faces[i];
      out.Put("face ");
      PutNumber(out, long{face.a});
      out.Put(' ');
      PutNumber(out, long{face.b});
      out.Put(' ');
      PutNumber(out, long{face.c});
      out.Put('\n');
    }
  }
  out.Put("end\n");
}

void WriteSceneText(const Scene& scene, std::ostream& out) {
  OutputBuffer buffer(out);
  WriteSceneText(scene, buffer);
  // The other overload leaves flushing to the buffer's owner; here the buffer is local, so it is
  // flushed before it goes.
  buffer.Flush();
}

SceneReadResult ReadSceneText(std::istream& in, const SceneReadProgress& progress,
                              const SceneReadLimits& limits) {
  SceneReader reader(in, progress, limits);
  return reader.Read();
}

}  // namespace wireview
