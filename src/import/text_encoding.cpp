/*
 * Turns UTF-16 bytes into UTF-8 in one pass: the byte-order mark picks how two bytes make a unit,
 * a surrogate pair is joined into one code point, and each code point is written as one to four
 * bytes. Bad input ends the pass at once, so a caller gets no partial text.
 */
#include "import/text_encoding.hpp"

#include <cstdint>

namespace wireview {

std::optional<std::string> Utf16ToUtf8(std::string_view bytes) {
  // An even size keeps each unit's second byte in range; a mark alone gives an empty text, not
  // nullopt.
  if (bytes.size() < 2 || bytes.size() % 2 != 0) return std::nullopt;
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
  };
  bool little = false;
  if (byte(0) == 0xFF && byte(1) == 0xFE) {
    little = true;
  } else if (!(byte(0) == 0xFE && byte(1) == 0xFF)) {
    return std::nullopt;
  }
  const auto unit = [&](std::size_t i) {
    return little ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1);
  };

  std::string text;
  // Most text is ASCII: one byte for every two. A larger share grows it.
  text.reserve(bytes.size() / 2);
  for (std::size_t i = 2; i < bytes.size(); i += 2) {
    std::uint32_t code = unit(i);
    if (code == 0) return std::nullopt;
    if (code >= 0xDC00 && code <= 0xDFFF) return std::nullopt;  // a low surrogate first
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (i + 2 >= bytes.size()) return std::nullopt;
      const std::uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      // In hex, D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    if (code < 0x80) {
      text.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      // E9 becomes C3 A9: the top bits go in the lead byte, the low six in the next.
      text.push_back(static_cast<char>(0xC0 | code >> 6));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      text.push_back(static_cast<char>(0xE0 | code >> 12));
      text.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      text.push_back(static_cast<char>(0xF0 | code >> 18));
      text.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return text;
}

}  // namespace wireview
