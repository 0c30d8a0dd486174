// wireview: a 3-D wireframe viewer. The window by default; --headless runs the
// same viewer from a script and writes a trace of every drawing call.
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/headless/headless.hpp"
#include "app/headless/script.hpp"
#include "app/qt/window_main.hpp"

namespace {

// The two ways the program runs.
enum class Mode { Window, Headless };

// Where an option belongs: to one mode, to both, or to neither (it works
// before and apart from either). An option of the other mode is refused.
enum class Belongs { Window, Headless, Both, Free };

struct Config {
  Mode mode = Mode::Window;
  wireview::HeadlessOptions headless;
  wireview::WindowOptions window;
};

// What the option does with the command line. Returns an error text, or ""
// when all is well.
using Apply = std::string (*)(Config& config, const std::string& value);

struct Option {
  std::string_view name;
  const char* value;  // the value's name in --help; nullptr: the option takes none
  Belongs belongs;
  bool selects_mode;  // the option chooses its mode (--headless)
  const char* help;
  Apply apply;
};

std::string NoError() { return {}; }

std::string FileName(std::string& target, const std::string& value, std::string_view option) {
  if (value.empty()) return "option " + std::string(option) + " needs a file name";
  target = value;
  return NoError();
}

// --help and --version are answered where they stand, before anything else
// is looked at.
constexpr std::string_view kHelp = "--help";
constexpr std::string_view kVersion = "--version";

const Option kOptions[] = {
    {"--headless", nullptr, Belongs::Headless, true, "run the viewer from a script, without a window",
     [](Config& c, const std::string&) {
       c.mode = Mode::Headless;
       return NoError();
     }},
    {"--stats", nullptr, Belongs::Window, false,
     "tick timings on standard error, each second and (at exit) the whole run",
     [](Config& c, const std::string&) {
       c.window.stats = true;
       return NoError();
     }},
    {"--script", "FILE", Belongs::Headless, false,
     "the events, one per line ('-', the default, is standard input)",
     [](Config& c, const std::string& v) { return FileName(c.headless.script, v, "--script"); }},
    {"--trace", "FILE", Belongs::Headless, false,
     "where the trace goes ('-', the default, is standard output)",
     [](Config& c, const std::string& v) { return FileName(c.headless.trace, v, "--trace"); }},
    {"--png", "FILE", Belongs::Headless, false, "write the final picture as a PNG",
     [](Config& c, const std::string& v) { return FileName(c.headless.png, v, "--png"); }},
    {"--size", "WxH", Belongs::Headless, false,
     "the drawing area in pixels, each 1 to 16384 (default 556x452)",
     [](Config& c, const std::string& v) {
       const auto size = wireview::ParseSize(v);
       if (!size) return "malformed size '" + v + "' (expected WxH, each 1 to 16384)";
       c.headless.width = size->first;
       c.headless.height = size->second;
       return NoError();
     }},
    {kHelp, nullptr, Belongs::Free, false, "show this text", nullptr},
    {kVersion, nullptr, Belongs::Free, false, "show the version", nullptr},
};

const char* BelongsText(Belongs belongs) {
  switch (belongs) {
    case Belongs::Window: return "window";
    case Belongs::Headless: return "headless";
    case Belongs::Both: return "both";
    case Belongs::Free: return "-";
  }
  return "";
}

const char* ModeText(Mode mode) { return mode == Mode::Window ? "the window" : "--headless"; }

void PrintHelp() {
  std::fputs(
      "usage: wireview [OPTION]...              opens the viewer window\n"
      "       wireview --headless [OPTION]...   runs the viewer from a script, without a window\n"
      "\n"
      "Each option belongs to the window, to --headless, to both, or to neither (-);\n"
      "an option of the other mode is refused.\n"
      "\n",
      stdout);
  for (const Option& option : kOptions) {
    std::string left = "  " + std::string(option.name);
    if (option.value != nullptr) left += std::string(" ") + option.value;
    std::printf("%-18s%-10s %s\n", left.c_str(), BelongsText(option.belongs), option.help);
  }
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "wireview: %s (try --help)\n", message.c_str());
  return 2;
}

const Option* FindOption(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

bool BelongsTo(Belongs belongs, Mode mode) {
  switch (belongs) {
    case Belongs::Window: return mode == Mode::Window;
    case Belongs::Headless: return mode == Mode::Headless;
    case Belongs::Both:
    case Belongs::Free: return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Config config;

  // First the options and their values, and the mode they choose; then each
  // option, in order, checked against the mode and applied.
  std::vector<std::pair<const Option*, std::string>> given;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const Option* option = FindOption(arg);
    if (option == nullptr) return UsageError("unknown option '" + std::string(arg) + "'");
    if (option->name == kHelp) {
      PrintHelp();
      return 0;
    }
    if (option->name == kVersion) {
      std::printf("wireview %s\n", WIREVIEW_VERSION);
      return 0;
    }
    std::string value;
    if (option->value != nullptr) {
      if (i + 1 >= argc) return UsageError("option " + std::string(arg) + " needs a value");
      value = argv[++i];
    }
    if (option->selects_mode) option->apply(config, value);
    given.emplace_back(option, std::move(value));
  }

  for (const auto& [option, value] : given) {
    if (!BelongsTo(option->belongs, config.mode)) {
      const Mode home = config.mode == Mode::Window ? Mode::Headless : Mode::Window;
      return UsageError("option " + std::string(option->name) + " goes with " + ModeText(home) +
                        ", not with " + ModeText(config.mode));
    }
    if (const std::string error = option->apply(config, value); !error.empty()) return UsageError(error);
  }

  if (config.mode == Mode::Headless) return wireview::RunHeadless(config.headless);
  return wireview::RunWindow(argc, argv, config.window);
}
