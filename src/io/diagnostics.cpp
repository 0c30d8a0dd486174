#include "io/diagnostics.hpp"

#include <algorithm>
#include <cstring>

#include "io/shown_text.hpp"
#include "io/write_all.hpp"

namespace wireview {

void SayLine(std::span<const std::string_view> pieces) {
  constexpr int kStandardError = 2;
  // The line is gathered here and written when it is whole; a longer one
  // goes out in parts of this size.
  char line[4096];
  std::size_t used = 0;
  const auto flush = [&] {
    static_cast<void>(WriteAll(kStandardError, std::string_view(line, used)));
    used = 0;
  };
  const auto put = [&](std::string_view piece) {
    while (!piece.empty()) {
      if (used == sizeof line) flush();
      const std::size_t n = std::min(piece.size(), sizeof line - used);
      std::memcpy(line + used, piece.data(), n);
      used += n;
      piece.remove_prefix(n);
    }
  };
  put("wireview: ");
  for (const std::string_view piece : pieces) ShowText(piece, put);
  put("\n");
  flush();
}

}  // namespace wireview
