// UTF-16 text to UTF-8: both byte orders, surrogate pairs, and every way a
// file fails to be clean UTF-16 text.
#include "import/text_encoding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace wireview {
namespace {

struct Case {
  const char* what;
  std::string bytes;
  std::optional<std::string> text;  // empty: not clean UTF-16
};

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

TEST(Utf16ToUtf8, Table) {
  const std::vector<Case> cases = {
      {"little-endian ASCII", Bytes({0xFF, 0xFE, 'v', 0, ' ', 0, '1', 0, '\n', 0}), "v 1\n"},
      {"big-endian ASCII", Bytes({0xFE, 0xFF, 0, 'v', 0, ' ', 0, '1', 0, '\n'}), "v 1\n"},
      {"only the mark", Bytes({0xFF, 0xFE}), ""},
      {"two-byte UTF-8 (e acute)", Bytes({0xFF, 0xFE, 0xE9, 0x00}), "\xC3\xA9"},
      {"three-byte UTF-8 (euro sign), big-endian", Bytes({0xFE, 0xFF, 0x20, 0xAC}), "\xE2\x82\xAC"},
      {"the largest two-byte and the first three-byte", Bytes({0xFF, 0xFE, 0xFF, 0x07, 0x00, 0x08}),
       "\xDF\xBF\xE0\xA0\x80"},
      {"a surrogate pair (U+1F600), little-endian", Bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}),
       "\xF0\x9F\x98\x80"},
      {"a surrogate pair (U+1F600), big-endian", Bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}),
       "\xF0\x9F\x98\x80"},
      {"the last code point (U+10FFFF)", Bytes({0xFF, 0xFE, 0xFF, 0xDB, 0xFF, 0xDF}), "\xF4\x8F\xBF\xBF"},
      {"a mark inside the text stays", Bytes({0xFF, 0xFE, 'a', 0, 0xFF, 0xFE}), "a\xEF\xBB\xBF"},
      {"a high surrogate at the end", Bytes({0xFF, 0xFE, 'a', 0, 0x3D, 0xD8}), std::nullopt},
      {"a high surrogate before a letter", Bytes({0xFF, 0xFE, 0x3D, 0xD8, 'a', 0}), std::nullopt},
      {"two high surrogates", Bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x3D, 0xD8, 0x00, 0xDE}), std::nullopt},
      {"a lone low surrogate", Bytes({0xFF, 0xFE, 'a', 0, 0x00, 0xDE}), std::nullopt},
      {"an odd length", Bytes({0xFF, 0xFE, 'a', 0, 'b'}), std::nullopt},
      {"a NUL code unit", Bytes({0xFF, 0xFE, 'a', 0, 0, 0, 'b', 0}), std::nullopt},
      {"a NUL, big-endian", Bytes({0xFE, 0xFF, 0, 0}), std::nullopt},
      {"no mark", Bytes({'v', 0, ' ', 0}), std::nullopt},
      {"a UTF-8 mark", Bytes({0xEF, 0xBB, 0xBF, 'v'}), std::nullopt},
      {"one byte", Bytes({0xFF}), std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(c.bytes), c.text) << c.what;
  }
}

TEST(Utf16ToUtf8, EveryBmpCodePointRoundTrips) {
  // Every code point outside the surrogates and NUL, one after another,
  // comes back from the UTF-8 (decoded here by hand, each sequence as long
  // as its lead byte says).
  std::string bytes = Bytes({0xFF, 0xFE});
  std::u32string expected;
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
    expected.push_back(c);
  }
  const std::optional<std::string> text = Utf16ToUtf8(bytes);
  ASSERT_TRUE(text.has_value());
  // Decode the UTF-8 again by hand and compare code points.
  std::u32string decoded;
  for (std::size_t i = 0; i < text->size();) {
    const auto b = static_cast<unsigned char>((*text)[i]);
    const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? b : length == 2 ? b & 0x1FU : length == 3 ? b & 0x0FU : b & 0x07U;
    for (std::size_t k = 1; k < length; ++k)
      c = c << 6 | (static_cast<unsigned char>((*text)[i + k]) & 0x3FU);
    decoded.push_back(c);
    i += length;
  }
  EXPECT_EQ(decoded, expected);
}

}  // namespace
}  // namespace wireview
