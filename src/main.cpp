// wireview: a 3-D wireframe viewer. The window by default; --headless runs the
// same viewer from a script and writes a trace of every drawing call.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/headless/headless.hpp"
#include "app/headless/script.hpp"
#include "app/qt/window_main.hpp"
#include "render/parallel_frame.hpp"

namespace {

constexpr const char* kUsage =
    "usage: wireview [--stats] [--threads N]\n"
    "       wireview --headless [--script FILE] [--trace FILE] [--png FILE] [--size WxH] [--threads N]\n"
    "\n"
    "Without --headless, opens the viewer window; --stats prints tick timings\n"
    "on standard error once a second.\n"
    "\n"
    "  --headless      run the viewer from a script, without a window\n"
    "  --script FILE   the events, one per line ('-', the default, is standard input)\n"
    "  --trace FILE    where the trace goes ('-', the default, is standard output)\n"
    "  --png FILE      write the final picture as a PNG\n"
    "  --size WxH      the drawing area in pixels, each 1 to 16384 (default 556x452)\n"
    "  --threads N     threads for the frame, 1 to 256 (default: the hardware threads);\n"
    "                  1 is the sequential renderer, and every N draws the same\n"
    "  --help          show this text\n"
    "  --version       show the version\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "wireview: %s (try --help)\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  wireview::HeadlessOptions headless_options;
  wireview::WindowOptions window_options;
  bool headless_only = false;
  int threads = wireview::HardwareThreads();

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("wireview %s\n", WIREVIEW_VERSION);
      return 0;
    }
    if (arg == "--headless") {
      headless = true;
      continue;
    }
    if (arg == "--stats") {
      window_options.stats = true;
      continue;
    }
    if (arg == "--threads") {
      if (i + 1 >= argc) return UsageError("option --threads needs a value");
      const std::string value = argv[++i];
      const auto count = wireview::ParseThreads(value);
      if (!count) return UsageError("malformed thread count '" + value + "' (expected 1 to 256)");
      threads = *count;
      continue;
    }
    if (arg == "--script" || arg == "--trace" || arg == "--png" || arg == "--size") {
      if (i + 1 >= argc) return UsageError("option " + std::string(arg) + " needs a value");
      const std::string value = argv[++i];
      headless_only = true;
      if (arg == "--script") {
        headless_options.script = value;
      } else if (arg == "--trace") {
        headless_options.trace = value;
      } else if (arg == "--png") {
        if (value.empty()) return UsageError("option --png needs a file name");
        headless_options.png = value;
      } else {
        const auto size = wireview::ParseSize(value);
        if (!size) return UsageError("malformed size '" + value + "' (expected WxH, each 1 to 16384)");
        headless_options.width = size->first;
        headless_options.height = size->second;
      }
      continue;
    }
    return UsageError("unknown option '" + std::string(arg) + "'");
  }

  headless_options.threads = threads;
  window_options.threads = threads;
  if (headless) return wireview::RunHeadless(headless_options);
  if (headless_only) return UsageError("--script, --trace, --png and --size go with --headless");
  return wireview::RunWindow(argc, argv, window_options);
}
