#include "import/declared_size.hpp"

#include <algorithm>
#include <limits>
#include <vector>

namespace wireview {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t Add(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }
std::uint64_t Multiply(std::uint64_t a, std::uint64_t b) { return b != 0 && a > kMax / b ? kMax : a * b; }

// A count as the header writes it: its digits (for the message) and its
// value, which saturates.
struct Count {
  std::string digits = "0";
  std::uint64_t value = 0;
};

// Reads the digits at `at`, as the library's strtoul10 does: none is 0.
Count ReadCount(std::string_view text, std::size_t& at) {
  Count count;
  const std::size_t first = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    count.value = Add(Multiply(count.value, 10), static_cast<std::uint64_t>(text[at] - '0'));
    ++at;
  }
  std::string_view digits = text.substr(first, at - first);
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  if (!digits.empty()) count.digits = digits.size() > 40 ? std::string(digits.substr(0, 40)) + "..." : digits;
  return count;
}

struct Declared {
  std::string one;   // "vertex"
  std::string many;  // "vertices"
  Count count;
  std::uint64_t least_bytes;  // the least room one of them takes
};

std::string Describe(const Declared& d) {
  return d.count.digits + " " + (d.count.value == 1 ? d.one : d.many);
}

// The reason when `declared` (in the file's order) cannot fit in the file's
// `size` bytes (`slack` fewer are needed: the last value of a text file need
// not be followed by anything).
std::string Judge(const std::vector<Declared>& declared, std::uint64_t slack, std::uint64_t size) {
  std::uint64_t total = 0;
  const Declared* largest = nullptr;
  std::uint64_t largest_bytes = 0;
  for (const Declared& d : declared) {
    const std::uint64_t bytes = Multiply(d.count.value, d.least_bytes);
    total = Add(total, bytes);
    if (largest == nullptr || bytes > largest_bytes) {
      largest = &d;
      largest_bytes = bytes;
    }
  }
  const auto need = [&](std::uint64_t bytes) { return bytes > slack ? bytes - slack : 0; };
  if (need(total) <= size) return {};
  std::string what;
  if (largest != nullptr && need(largest_bytes) > size) {
    what = Describe(*largest);
  } else {
    std::vector<const Declared*> named;
    for (const Declared& d : declared) {
      if (d.count.value > 0 && d.least_bytes > 0) named.push_back(&d);
    }
    for (std::size_t i = 0; i < named.size(); ++i) {
      if (i > 0) what += i + 1 == named.size() ? " and " : ", ";
      what += Describe(*named[i]);
    }
  }
  return "its header declares " + what + ", more than its " + std::to_string(size) + " bytes can hold";
}

// ---- OFF, read the way the import library's OFF reader reads it.

bool SpaceOrLineEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Blanks, line ends and comment lines (from a '#' to the line's end).
void NextToken(std::string_view text, std::size_t& at) {
  while (at < text.size() && SpaceOrLineEnd(text[at])) ++at;
  while (at < text.size() && text[at] == '#') {
    while (at < text.size() && text[at] != '\r' && text[at] != '\n') ++at;
    while (at < text.size() && SpaceOrLineEnd(text[at])) ++at;
  }
}

bool Digit(std::string_view text, std::size_t at) {
  return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

bool HasOffExtension(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view tail = name.substr(name.size() - 4);
  return tail[0] == '.' && (tail[1] == 'o' || tail[1] == 'O') && (tail[2] == 'f' || tail[2] == 'F') &&
         (tail[3] == 'f' || tail[3] == 'F');
}

std::string CheckOff(std::string_view text, std::size_t from, bool whole, std::uint64_t file_size,
                     std::string_view file_name) {
  std::size_t at = from;
  NextToken(text, at);
  const auto starts = [&](std::string_view word) { return text.substr(at, word.size()) == word; };
  bool texture = false, colours = false, normals = false, homogeneous = false, dimension = false;
  if (starts("ST")) texture = true, at += 2;
  if (starts("C")) colours = true, at += 1;
  if (starts("N")) normals = true, at += 1;
  if (starts("4")) homogeneous = true, at += 1;
  if (starts("n")) dimension = true, at += 1;
  std::uint64_t coordinates = 3;
  if (starts("OFF")) {
    at += 3;
  } else {
    // No header word: the library reads the counts straight away, but only
    // takes such a file for OFF by its name.
    if (!HasOffExtension(file_name)) return {};
    homogeneous = false;
    NextToken(text, at);
    if (!Digit(text, at)) return {};  // the library refuses it
  }
  NextToken(text, at);
  if (dimension) {
    coordinates = ReadCount(text, at).value;
    NextToken(text, at);
  }
  if (coordinates > 3) return {};  // the library refuses these itself
  NextToken(text, at);
  const Count vertices = ReadCount(text, at);
  NextToken(text, at);
  const Count faces = ReadCount(text, at);
  // A count cut off by the end of the start is not known.
  if (at >= text.size() && !whole) return {};

  // Every number a vertex's line must hold is at least a digit and the blank
  // or line end before it (a line without numbers is still a character
  // and its line end); a face's line is at least its vertex count and the
  // line end before it.
  const std::uint64_t numbers = std::max<std::uint64_t>(
      1, coordinates + (homogeneous ? 1 : 0) + (normals ? 3 : 0) + (colours ? 1 : 0) + (texture ? 2 : 0));
  const std::vector<Declared> declared = {{"vertex", "vertices", vertices, 2 * numbers},
                                          {"face", "faces", faces, 2}};
  return Judge(declared, 0, file_size);
}

// ---- PLY.

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const std::size_t first = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
    if (at > first) words.push_back(line.substr(first, at - first));
  }
  return words;
}

// The bytes of one value of a PLY type in binary; 0 for a type not known
// (which then claims no room).
std::uint64_t TypeBytes(std::string_view type) {
  if (type == "char" || type == "int8" || type == "uchar" || type == "uint8") return 1;
  if (type == "short" || type == "int16" || type == "ushort" || type == "uint16") return 2;
  if (type == "int" || type == "int32" || type == "uint" || type == "uint32" || type == "float" ||
      type == "float32")
    return 4;
  if (type == "double" || type == "float64" || type == "double64") return 8;
  return 0;
}

Declared Named(std::string_view element, const Count& count, std::uint64_t least_bytes) {
  if (element == "vertex") return {"vertex", "vertices", count, least_bytes};
  if (element == "face") return {"face", "faces", count, least_bytes};
  const std::string quoted = "\"" + std::string(element.substr(0, 100)) + "\"";
  return {quoted + " element", quoted + " elements", count, least_bytes};
}

std::string CheckPly(std::string_view text, std::size_t from, bool whole, std::uint64_t file_size) {
  enum class Format { Unknown, Ascii, Binary };
  struct Element {
    std::string_view name;
    Count count;
    std::uint64_t properties = 0;
    std::uint64_t binary_bytes = 0;  // its fixed values and its lists' count fields
  };
  Format format = Format::Unknown;
  std::vector<Element> elements;
  std::size_t at = from;
  for (bool first = true;; first = false) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      // The library's reader looks for the header's end for as long as the
      // file lasts and then some: a header that never ends is damaged, and
      // so is one longer than any real header is.
      if (whole) return "its header has no end_header line";
      if (text.size() >= kDeclaredSizeStartBytes) {
        return "its header does not end within its first " + std::to_string(kDeclaredSizeStartBytes) +
               " bytes";
      }
      return {};  // cut short by a NUL, where the library's reader stops too
    }
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> words = Words(line);
    if (first) {
      if (words.size() != 1 || words[0] != "ply") return {};
      continue;
    }
    if (words.empty()) continue;
    if (words[0] == "end_header") break;
    if (words[0] == "format" && words.size() >= 2 && format == Format::Unknown) {
      if (words[1] == "ascii") {
        format = Format::Ascii;
      } else if (words[1] == "binary_little_endian" || words[1] == "binary_big_endian") {
        format = Format::Binary;
      } else {
        return {};
      }
    } else if (words[0] == "element" && words.size() >= 3) {
      std::size_t digits = 0;
      elements.push_back(Element{words[1], ReadCount(words[2], digits)});
    } else if (words[0] == "property" && words.size() >= 2 && !elements.empty()) {
      Element& element = elements.back();
      ++element.properties;
      // A list may be empty: only its count field is sure to be there.
      const std::string_view type = words[1] == "list" ? (words.size() >= 3 ? words[2] : "") : words[1];
      element.binary_bytes = Add(element.binary_bytes, TypeBytes(type));
    }
  }
  if (format == Format::Unknown) return {};
  std::vector<Declared> declared;
  for (const Element& element : elements) {
    // In ASCII every value is at least a digit and the blank or line end
    // after it. An element that claims no room (no properties, or types the
    // reader does not know) still costs the reader a step each: more of them
    // than the file has bytes is not a file but a header that would keep the
    // import busy for minutes.
    const std::uint64_t least =
        std::max<std::uint64_t>(format == Format::Ascii ? 2 * element.properties : element.binary_bytes, 1);
    declared.push_back(Named(element.name, element.count, least));
  }
  return Judge(declared, format == Format::Ascii ? 1 : 0, file_size);
}

}  // namespace

std::string DeclaredSizeProblem(std::string_view start, std::uint64_t file_size, std::string_view file_name) {
  const bool whole = start.size() >= file_size;
  if (start.size() > file_size) start = start.substr(0, static_cast<std::size_t>(file_size));
  // The library's text readers stop at a NUL, and skip a UTF-8 mark.
  start = start.substr(0, start.find('\0'));
  const std::size_t from = start.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  if (start.substr(from, 3) == "ply") return CheckPly(start, from, whole, file_size);
  return CheckOff(start, from, whole, file_size, file_name);
}

}  // namespace wireview
