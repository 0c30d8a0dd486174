#include "app/headless/thumbnail.hpp"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/headless/headless.hpp"
#include "app/headless/script.hpp"
#include "app/raster/png_output.hpp"
#include "app/raster/raster_canvas.hpp"
#include "app/raster/textless_canvas.hpp"
#include "app/surface.hpp"
#include "app/viewer.hpp"
#include "io/diagnostics.hpp"
#include "support/thread_limits.hpp"

namespace wireview {
namespace {

// Nobody sees the status labels or answers a box: the labels are off, and a
// range-error box is not shown.
class NoSurface final : public Surface {
 public:
  void SetLabelText(StatusLabel, std::string_view) override {}
  bool LabelsChecked() const override { return false; }
  std::string InputBox(std::string_view, std::string_view) override { return {}; }
  void ShowMessage(std::string_view, int, std::string_view) override {}
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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
  if (text.empty() || text.size() > 5) return std::nullopt;
  long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMaxSide) return std::nullopt;
  return static_cast<int>(value);
}

std::pair<int, int> ThumbnailSize(int size) {
  const HeadlessOptions start;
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
  if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost"))) return std::nullopt;
  rest.remove_prefix(slash);
  std::string path;
  path.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '?' || c == '#') return std::nullopt;
    if (c != '%') {
      path += c;
      continue;
    }
    if (i + 2 >= rest.size()) return std::nullopt;
    const int high = HexDigit(rest[i + 1]);
    const int low = HexDigit(rest[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

int RunThumbnail(const ThumbnailOptions& options, std::unique_ptr<Scene> scene) {
  const std::unique_ptr<QGuiApplication> app = MakeGuiApplication();
  // No text is drawn, so any font serves the canvas's layout; the fixed one
  // is found without the font configuration.
  std::string error;
  const std::optional<PictureText> text = FixedText(error);
  const auto [width, height] = ThumbnailSize(options.size);
  RasterCanvas picture(width, height, 1.0, text ? *text : DesktopText());
  if (!picture.ok()) {
    Say("not enough memory for a " + std::to_string(width) + "\u00d7" + std::to_string(height) + " picture");
    return 1;
  }
  TextlessCanvas canvas(picture);
  NoSurface surface;
  Viewer viewer(canvas, surface);
  // A file manager waits on the picture, and what faces hide is worked out
  // edge by edge: the frame is drawn on every processor the program may use.
  viewer.SetThreads(AvailableThreads());
  viewer.SetDrawingStyle(options.style);
  viewer.SetStartView(options.view);
  try {
    viewer.Load(std::move(scene));
    viewer.Tick();
    viewer.Tick();
  } catch (const std::exception& failure) {
    Say(options.input, ": ", failure.what());
    return 1;
  }
  if (const auto reason = WritePng(picture.image(), options.output)) {
    Say("cannot write picture " + options.output + ": " + *reason);
    return 1;
  }
  return 0;
}

}  // namespace wireview
