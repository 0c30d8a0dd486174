#include "import/read_failure.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>

#include "import/convert.hpp"

namespace wireview {
namespace {

// The library's detail in a message is cut to this many bytes.
constexpr std::size_t kMaxDetailBytes = 200;
// A quoted part of the file in a message is cut to this many bytes.
constexpr std::size_t kMaxQuotedBytes = 40;

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string Extension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Lower(std::string_view(path).substr(dot));
}

std::uint32_t LittleEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

float LittleEndianFloat(std::string_view bytes, std::size_t at) {
  const std::uint32_t bits = LittleEndian32(bytes, at);
  float value = 0.0F;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A binary glTF: its version and whether its length field says more than
// the file holds; empty when the file is not one or neither is the trouble.
std::string BinaryGltfReason(const FailedRead& read) {
  if (read.head.size() < 12 || read.head.compare(0, 4, "glTF") != 0) return {};
  const std::uint32_t version = LittleEndian32(read.head, 4);
  // A version field of no version there has been is no binary glTF.
  constexpr std::uint32_t kLatestVersion = 99;
  if (version == 0 || version > kLatestVersion) return {};
  if (version != 2) {
    return "its format is binary glTF version " + std::to_string(version) +
           ", which the import library does not read (only version 2)";
  }
  if (LittleEndian32(read.head, 8) > read.size) return Damaged(kEndsEarly);
  return {};
}

// A glTF text is one JSON object: cut short, it does not end with its
// closing brace.
std::string GltfTextReason(const FailedRead& read) {
  if (Extension(read.path) != ".gltf") return {};
  std::string_view head = read.head;
  if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  const std::size_t first = head.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || head[first] != '{') return {};
  const std::size_t last = read.tail.find_last_not_of(" \t\r\n");
  if (last != std::string::npos && read.tail[last] == '}') return {};
  return Damaged(kEndsEarly);
}

// A coordinate as binary STL writers write them: finite, and zero or of a
// size a model has.
bool PlausibleCoordinate(float value) {
  const float size = std::fabs(value);
  return std::isfinite(value) && (size == 0.0F || (size > 1e-20F && size < 1e20F));
}

// The library takes a file named .stl as ASCII when it starts with "solid",
// else as binary when its size is that of its facet count. A binary STL cut
// short is neither; its first facet (a normal and three vertices after the
// 84-byte header) is still twelve plausible numbers, which random bytes
// almost never are.
std::string StlReason(const FailedRead& read) {
  if (Extension(read.path) != ".stl" ||
      read.message.find("STL storage representation") == std::string::npos) {
    return {};
  }
  constexpr std::size_t kHeader = 84;
  constexpr std::size_t kFacet = 50;
  if (read.head.size() < kHeader + kFacet) return std::string(kNotAModel);
  for (std::size_t i = 0; i < 12; ++i) {
    if (!PlausibleCoordinate(LittleEndianFloat(read.head, kHeader + 4 * i))) return std::string(kNotAModel);
  }
  const std::uint64_t facets = LittleEndian32(read.head, 80);
  return facets * kFacet + kHeader > read.size ? Damaged(kEndsEarly) : std::string(kNotAModel);
}

// The library's wordings of a file that is not of the format its reader
// reads: its magic number or header is not there. In lower case.
constexpr std::string_view kNotTheirWords[] = {
    "incorrect magic number",    // PLY
    "header mismatch",           // X
    "is not an xfile",           // X
    "could not found magic id",  // COB
    "signature string is",       // Q3O/Q3S, which goes on with the file's own bytes
    "md5version",                // MD5: no version line
};

// The library's wordings of a file that ends too soon, in lower case.
constexpr std::string_view kEndWords[] = {
    "end of file",
    "unexpected eof",
    "eof in",
    "error in b3d file data: eof",
    "end of stream",
    "stream limit",
    "read limit",
    "points behind the file",
    "too small",
    "exceeds size of actual data",
    "block offset is out of range",
    "invalid read limit",
    "unexpected end",
    "eof occurred",
    "encountered unexpected eol",
    "invalid size of file block",
    "chunk is too large",
};

// Kinds of damage the library words in its own terms only, in lower case,
// with the reason a user is given instead.
constexpr std::pair<std::string_view, std::string_view> kDamageWords[] = {
    {"malformed xml", "it is not well-formed XML"},
    {"xml parse error", "it is not well-formed XML"},
    {"failed to create xml reader", "it is not well-formed XML"},
    {"compressionfailure", "its compressed data cannot be unpacked"},
    {"stl: invalid number of vertices", "a facet does not have three vertices"},
    {"failure resolving pointer", "a part of it points at data it does not hold"},
};

// The library's number parser names the text it could not read: that text
// is the user's clue.
std::string NumberReason(const std::string& message) {
  static constexpr std::string_view kSaid = "Cannot parse string \"";
  const std::size_t at = message.find(kSaid);
  if (at == std::string::npos) return {};
  const std::size_t start = at + kSaid.size();
  const std::size_t end = message.find("\" as a real number", start);
  if (end == std::string::npos) return {};
  std::string text = OneLineDetail(message.substr(start, end - start), {});
  if (text.empty()) return Damaged("a number is missing");
  if (text.size() > kMaxQuotedBytes) text = text.substr(0, kMaxQuotedBytes) + "...";
  return Damaged("it has \"" + text + "\" where a number belongs");
}

// glTF's rule for numbered attributes (TEXCOORD_0, TEXCOORD_1, ...), in a
// message that runs over two lines of the library's own terms.
std::string GltfAttributeReason(const std::string& message) {
  if (message.find("Invalid attribute in mesh") == std::string::npos) return {};
  static constexpr std::string_view kAttribute = "attrib: ";
  const std::size_t at = message.find(kAttribute);
  std::string name;
  if (at != std::string::npos) {
    const std::size_t start = at + kAttribute.size();
    std::size_t end = start;
    while (end < message.size() &&
           (std::isalnum(static_cast<unsigned char>(message[end])) || message[end] == '_'))
      ++end;
    name = message.substr(start, std::min(end - start, kMaxQuotedBytes));
  }
  return Damaged("a mesh's attribute " + (name.empty() ? std::string() : name + " ") +
                 "is numbered out of turn (each kind counts from 0 without a gap)");
}

// Drops the reader's own source position ("(File: MDLLoader.cpp Line: 232)"),
// which means nothing to a user.
void DropSourcePosition(std::string& text) {
  const std::size_t at = text.find("(File: ");
  if (at == std::string::npos) return;
  const std::size_t end = text.find(')', at);
  text.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

}  // namespace

std::string Damaged(std::string_view detail) { return std::string(kDamagedPrefix) + std::string(detail); }

std::string OneLineDetail(std::string text, const std::string& path) {
  bool named = false;
  for (std::size_t at; !path.empty() && (at = text.find(path)) != std::string::npos;) {
    text.erase(at, path.size());
    named = true;
  }
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  std::string line;
  for (char c : text) {
    if (c == ' ' && (line.empty() || line.back() == ' ')) continue;
    line += c;
  }
  // A quote at the end goes only when it has no partner: it opened the
  // path that was taken out ("... for '"), while a quoted word stays whole.
  const auto unpaired = [&](char quote) {
    return line.back() == quote && std::count(line.begin(), line.end(), quote) % 2 == 1;
  };
  const auto trim = [&] {
    while (!line.empty() && (line.back() == ' ' || line.back() == '.' || line.back() == ':' ||
                             unpaired('"') || unpaired('\''))) {
      line.pop_back();
    }
  };
  trim();
  // The words that led to the path would dangle without it ("... for",
  // "... in file"); "open file" still makes sense.
  if (named) {
    if (EndsWith(line, " file")) {
      const std::string before = line.substr(0, line.size() - 5);
      for (const std::string_view word : {" for", " of", " in", " from"}) {
        if (EndsWith(before, word)) line = before;
      }
    }
    for (const std::string_view word : {" for", " of", " in", " from"}) {
      if (EndsWith(line, word)) {
        line.erase(line.size() - word.size());
        trim();
        break;
      }
    }
  }
  // A message that started with the path and a line number (":2436 - ...")
  // keeps the line.
  if (named && !line.empty() && line[0] == ':') line = "line " + line.substr(1);
  if (line.size() > kMaxDetailBytes) line = line.substr(0, kMaxDetailBytes) + "...";
  return line;
}

std::string LibraryFailure(const FailedRead& read) {
  const std::string& message = read.message;
  // Readers' own words for a file of theirs that holds nothing to draw.
  static constexpr std::pair<std::string_view, std::string_view> kNothingToDraw[] = {
      {"Impossible to properly load a model from an MDL sequence file",
       ": it holds the animations of a model kept in another file"},
      // The AC3D reader's words for a file whose objects are all empty.
      {"An unknown error occurred during converting", kItIsEmpty},
  };
  for (const auto& [said, meaning] : kNothingToDraw) {
    if (message.find(said) != std::string::npos) return std::string(kNoGeometry) + std::string(meaning);
  }
  if (message.find("bad_alloc") != std::string::npos) return std::string(kRanOutOfMemory);
  for (const auto reason : {BinaryGltfReason, StlReason, GltfTextReason}) {
    if (std::string said = reason(read); !said.empty()) return said;
  }
  if (!read.known_extension || message.find("No suitable reader found") != std::string::npos) {
    return std::string(kNotAModel);
  }
  const std::string lower = Lower(message);
  if (std::any_of(std::begin(kNotTheirWords), std::end(kNotTheirWords),
                  [&](std::string_view words) { return lower.find(words) != std::string::npos; })) {
    return std::string(kNotAModel);
  }
  // An FBX text whose very first line is no FBX is not an FBX file.
  if (lower.find("fbx-parser") != std::string::npos && lower.find(", line 1,") != std::string::npos) {
    return std::string(kNotAModel);
  }
  // The OBJ reader does not read a file of fewer than 16 bytes, whole or not;
  // bytes that are no OBJ text are no OBJ file at any length.
  if (lower.find("obj-file is too small") != std::string::npos) {
    return std::string(IsObjText(read.head) ? kObjTooShort : kNotAModel);
  }
  if (std::any_of(std::begin(kEndWords), std::end(kEndWords),
                  [&](std::string_view words) { return lower.find(words) != std::string::npos; })) {
    return Damaged(kEndsEarly);
  }
  for (const auto& [said, meaning] : kDamageWords) {
    if (lower.find(said) != std::string::npos) return Damaged(meaning);
  }
  for (const auto reason : {NumberReason, GltfAttributeReason}) {
    if (std::string said = reason(message); !said.empty()) return said;
  }
  std::string text = message;
  DropSourcePosition(text);
  const std::string detail = OneLineDetail(text, read.path);
  return detail.empty() ? Damaged("the import library cannot read it") : Damaged(detail);
}

bool IsObjText(std::string_view head) {
  for (const char c : head) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') || byte == 0x7F) {
      return false;
    }
  }
  // The statements of the format, as a line starts with them.
  static constexpr std::string_view kStatements[] = {
      "v",        "vt",     "vn",         "vp",        "f",    "l",    "p",     "o",     "g",
      "s",        "mtllib", "usemtl",     "cstype",    "deg",  "curv", "curv2", "surf",  "parm",
      "trim",     "hole",   "scrv",       "sp",        "end",  "con",  "mg",    "bevel", "c_interp",
      "d_interp", "lod",    "shadow_obj", "trace_obj", "bmat", "step",
  };
  std::size_t start = 0;
  while (start < head.size()) {
    std::size_t end = head.find('\n', start);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(start, end - start);
    start = end + 1;
    const std::size_t first = line.find_first_not_of(" \t\r\f\v");
    if (first == std::string_view::npos) continue;
    line.remove_prefix(first);
    if (line[0] == '#') return true;
    const std::string_view word = line.substr(0, line.find_first_of(" \t\r\f\v"));
    if (std::find(std::begin(kStatements), std::end(kStatements), word) != std::end(kStatements)) return true;
  }
  return false;
}

}  // namespace wireview
