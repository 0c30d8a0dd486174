#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wireview {

// The text of a UTF-16 file as UTF-8. `bytes` is the whole file, starting
// with its byte-order mark (FF FE little-endian, FE FF big-endian); the
// result holds the text without the mark. Empty when `bytes` has no mark or
// does not decode cleanly: an odd number of bytes, a surrogate without its
// partner, or a NUL code unit (which text never holds, and binary data
// usually does).
std::optional<std::string> Utf16ToUtf8(std::string_view bytes);

}  // namespace wireview
