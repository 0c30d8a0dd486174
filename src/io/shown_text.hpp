#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wireview {

// Text that comes from outside (a file's name, a script's line, a model's
// label, the import library's words) is shown on a terminal and in the
// window's title as it is, except for what a terminal or a title would obey
// rather than show: a control character (C0, DEL and C1 ones), a
// bidirectional control (which reorders what follows it, so that a name can
// seem to end in another extension), a line or paragraph separator, and a
// byte that is no part of valid UTF-8. Each byte of such a character is shown
// as \xHH, as the native scene format writes an escape; everything else,
// backslashes included, is shown as it is.

// The length of the UTF-8 sequence at text[i] when it is one valid, printable
// character; 0 otherwise (a control character, C1 ones included, a stray or
// overlong byte, a surrogate). What the native scene writer leaves
// unescaped: bidirectional controls are printable there, since a label holds
// them as it was given.
std::size_t PrintableUtf8(std::string_view text, std::size_t i);

// The length of the character at text[i] when it is shown as it is
// (PrintableUtf8, and not a bidirectional control or a separator); 0 when
// each of its bytes is shown as an escape.
std::size_t ShownUtf8(std::string_view text, std::size_t i);

// Calls `put` with the pieces of `text` as shown: runs of the text itself and
// the escapes between them. Allocates nothing.
template <typename Put>
void ShowText(std::string_view text, Put&& put) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t length = ShownUtf8(text, i); length != 0) {
      i += length;
      continue;
    }
    if (i > run) put(text.substr(run, i - run));
    const auto byte = static_cast<unsigned char>(text[i]);
    const char escape[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xFU]};
    put(std::string_view(escape, sizeof escape));
    run = ++i;
  }
  if (text.size() > run) put(text.substr(run));
}

// `text` as shown (ShowText).
std::string ShownText(std::string_view text);

}  // namespace wireview
