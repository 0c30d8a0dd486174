/*
 * Prepares a thumbnail run: reads the size, turns the file manager's input into a path, and draws
 * through WritePicture. The size and input parsers give an empty optional for what they refuse and
 * keep no state. RunThumbnail replaces the picture's size, texts and format, and passes its other
 * choices on as given.
 */
#include "app/headless/thumbnail.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "app/headless/headless.hpp"
#include "app/headless/script.hpp"
#include "math/numtext.hpp"

namespace wireview {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `start` must be in lower case, as only `text` is folded.
bool StartsWithNoCase(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != start[i]) return false;
  }
  return true;
}

// SCHEME:// at the start: a letter, then letters, digits, '+', '-' or '.'.
bool HasScheme(std::string_view text) {
  const std::size_t colon = text.find("://");
  if (colon == std::string_view::npos || colon == 0) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(text[0])) return false;
  return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace

std::optional<int> ParseThumbnailSize(std::string_view text) {
  // At most five digits, as a file manager writes a size.
  if (text.size() > 5) return std::nullopt;
  const std::optional<long> value = ReadWholeNumber(text, 1, kMaxSide).value;
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

std::pair<int, int> ThumbnailSize(int size) {
  const HeadlessOptions start;
  // At 256 wide the height is 256 * 452 / 556 = 208.1, rounded to 208.
  const double height = std::round(static_cast<double>(size) * start.height / start.width);
  return {size, std::max(1, static_cast<int>(height))};
}

std::optional<std::string> ThumbnailInputPath(std::string_view input) {
  if (!HasScheme(input)) return std::string(input);
  if (!StartsWithNoCase(input, "file://")) return std::nullopt;
  std::string_view rest = input.substr(7);
  // The host: none, or this machine by its conventional name.
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  // The length check keeps out hosts that only begin with "localhost".
  if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost"))) return std::nullopt;
  // The slash stays, so the path is absolute.
  rest.remove_prefix(slash);
  std::string path;
  path.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    // Tested before decoding: a raw '?' or '#' is refused, while %3F and %23 become part of the
    // path.
    if (c == '?' || c == '#') return std::nullopt;
    if (c != '%') {
      path += c;
      continue;
    }
    if (i + 2 >= rest.size()) return std::nullopt;
    const int high = HexDigit(rest[i + 1]);
    const int low = HexDigit(rest[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    // "%41" gives 4 * 16 + 1 = 65, 'A'. Together with the loop's own step, adding 2 passes the
    // whole escape, and a decoded '%' is not decoded again: "%2541" gives "%41".
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

int RunThumbnail(const ThumbnailOptions& options, PictureOptions picture, std::unique_ptr<Scene> scene) {
  std::tie(picture.width, picture.height) = ThumbnailSize(options.size);
  // At a file manager's sizes text is only noise.
  picture.texts = false;
  // A picture's name decides its format; a thumbnail is a PNG whatever its name.
  picture.format = PictureFormat::Png;
  return WritePicture(picture, options.input, std::move(scene));
}

}  // namespace wireview
