#include "io/shown_text.hpp"

#include <cstdint>

namespace wireview {
namespace {

// The code point of the valid UTF-8 sequence at text[i] and its length;
// length 0 when the bytes there are not one.
struct Utf8Character {
  std::uint32_t code = 0;
  std::size_t length = 0;
};

Utf8Character DecodeUtf8(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return {c, 1};
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    code = c & 0x1FU;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    code = c & 0x0FU;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    code = c & 0x07U;
  } else {
    return {};
  }
  if (i + length > text.size()) return {};
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0U) != 0x80U) return {};
    code = code << 6 | (byte(i + k) & 0x3FU);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (overlong || surrogate || code > 0x10FFFF) return {};
  return {code, length};
}

bool IsControl(std::uint32_t code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }

// The marks and embeddings, overrides and isolates that change the order in
// which text is shown (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to
// U+2069), and the line and paragraph separators (U+2028, U+2029).
bool IsLayoutControl(std::uint32_t code) {
  return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

std::size_t PrintableUtf8(std::string_view text, std::size_t i) {
  const Utf8Character character = DecodeUtf8(text, i);
  return IsControl(character.code) ? 0 : character.length;
}

std::size_t ShownUtf8(std::string_view text, std::size_t i) {
  const Utf8Character character = DecodeUtf8(text, i);
  return IsControl(character.code) || IsLayoutControl(character.code) ? 0 : character.length;
}

std::string ShownText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  ShowText(text, [&](std::string_view piece) { shown += piece; });
  return shown;
}

}  // namespace wireview
