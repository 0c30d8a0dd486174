/*
 * Turns the argument vector into a CommandLine and writes the help text, both from one table of
 * options. Parsing makes two passes: the first collects the options with their values and applies
 * those that choose a mode, the second checks them against the mode finally chosen and applies the
 * rest in order, so an option may stand before the one that picks its mode. Handlers write into
 * the shared CommandLine and answer with an error text, empty on success; the first error ends the
 * parse. The drawing styles are put together last, once every option has been applied.
 */
#include "cli/command_line.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/headless/script.hpp"
#include "app/headless/thumbnail.hpp"
#include "import/import_options.hpp"
#include "scene/fit.hpp"
#include "support/thread_limits.hpp"

namespace wireview {
namespace {

// Where an option belongs: a set of modes.
constexpr unsigned kWindow = 1U << static_cast<unsigned>(Mode::Window);
// Each mode owns the bit numbered by its enum value: 1, 2, 4, 8 and 16 from Window to Output. The
// sets below are unions of these, so kViewers is 3 and kSized is 19.
constexpr unsigned kHeadless = 1U << static_cast<unsigned>(Mode::Headless);
constexpr unsigned kWriteScene = 1U << static_cast<unsigned>(Mode::WriteScene);
constexpr unsigned kThumbnail = 1U << static_cast<unsigned>(Mode::Thumbnail);
constexpr unsigned kOutput = 1U << static_cast<unsigned>(Mode::Output);
constexpr unsigned kViewers = kWindow | kHeadless;
// The modes whose picture has the size and the threads the command line
// gives (a thumbnail's size is its own value).
constexpr unsigned kSized = kViewers | kOutput;
// The modes that read the scene file of the command line.
constexpr unsigned kAnyMode = kWindow | kHeadless | kWriteScene | kOutput;
// The modes that draw the scene: how the view is drawn is theirs to choose.
constexpr unsigned kDrawing = kViewers | kThumbnail | kOutput;
// How a model is read is also the thumbnail's to choose.
constexpr unsigned kEveryMode = kAnyMode | kThumbnail;

// What the option does with its value. Returns an error text, or "".
using Apply = std::string (*)(CommandLine& c, const std::string& value);
// The same for an option of several values.
using ApplyValues = std::string (*)(CommandLine& c, const std::vector<std::string>& values);

// One row of the option table. A row is carried out by exactly one of `apply_values`, `import` or
// `apply`, tried in that order by ApplyOption; --help and --version have none of them, because the
// parser returns before it would apply them.
struct Option {
  std::string_view name;
  const char* value;  // the value's name in --help; nullptr: the option takes none
  unsigned belongs;
  bool selects_mode;  // the option chooses the mode (--headless, --write-scene)
  const char* help;
  Apply apply;
  const ImportOptionInfo* import = nullptr;  // an import option, read by the import's own rules
  std::size_t values = 1;                    // how many words the value is
  ApplyValues apply_values = nullptr;        // in place of `apply`, for more than one
};

// An import option: how a model is read, and the edges and the crease
// angle, which are also how it is drawn, go with every mode.
constexpr Option FromImport(const ImportOptionInfo& option) {
  // The row keeps a pointer to `option`, so the argument has to be an element of a lasting table
  // such as kImportOptions, not a temporary. `apply` stays null, and ApplyOption goes by the
  // `import` pointer instead.
  return {option.name, option.value, kEveryMode, false, option.help, nullptr, &option};
}
// The table below picks import options by position, 0 to 3. This stops the build when an option is
// added or removed there, but not when the order changes.
static_assert(kImportOptions.size() == 6, "every import option but the child's picture has its line below");

// Shared by the options that name a file: an empty name is refused and leaves `target` as it was.
// "-" passes like any other name.
std::string FileName(std::string& target, const std::string& value, std::string_view option) {
  if (value.empty()) return "option " + std::string(option) + " needs a file name";
  target = value;
  return {};
}

// --thumbnail IN OUT SIZE: IN is read as the thumbnail reads it, so it is
// not a scene file of the command line.
std::string Thumbnail(CommandLine& c, const std::vector<std::string>& values) {
  // The mode is set before the values are checked. That does no harm, since an error makes the
  // parser return a new CommandLine in place of this one.
  c.mode = Mode::Thumbnail;
  if (values[0].empty() || values[1].empty()) return "option --thumbnail needs two file names and a size";
  const std::optional<int> size = ParseThumbnailSize(values[2]);
  if (!size)
    return "malformed thumbnail size '" + values[2] + "' (expected 1 to " + std::to_string(kMaxSide) + ")";
  // The input goes to the thumbnail's own options and the output to the picture's, which --output
  // shares. A bare file beside --thumbnail is still refused, because it counts as --scene and that
  // option does not belong to this mode.
  c.thumbnail.input = values[0];
  c.picture.output = values[1];
  c.thumbnail.size = *size;
  return {};
}

// --output FILE: the picture's format follows its name.
std::string Output(CommandLine& c, const std::string& value) {
  c.mode = Mode::Output;
  if (const std::string error = FileName(c.picture.output, value, "--output"); !error.empty()) return error;
  c.picture.format = PictureFormatOf(value);
  return {};
}

// Only records the choice. `c.hidden` stays empty when the option is absent, which lets
// ParseCommandLine fill in a different default for the viewers and for a picture.
std::string Hidden(CommandLine& c, const std::string& value) {
  const std::optional<HiddenMode> mode = ParseHiddenMode(value);
  if (!mode) return "malformed hidden-line mode '" + value + "' (expected show, remove or dash)";
  c.hidden = *mode;
  return {};
}

std::string AspectOption(CommandLine& c, const std::string& value) {
  const std::optional<Aspect> aspect = AspectOfWord(value);
  if (!aspect) return "malformed aspect '" + value + "' (expected fill or true)";
  c.aspect = *aspect;
  // The import options carry their own copy of the aspect, so both have to be set together.
  c.import.picture_aspect = *aspect;
  return {};
}

// The view is written to the options of the window, the scripted viewer and the picture alike; the
// mode chosen decides which of them counts.
std::string ViewOption(CommandLine& c, const std::string& value) {
  const std::optional<StandardView> view = ViewOfWord(value);
  if (!view) return "malformed view '" + value + "' (expected " + std::string(ViewWords()) + ")";
  c.headless.view = view;
  c.window.view = view;
  c.picture.view = view;
  return {};
}

std::string SegmentsOption(CommandLine& c, const std::string& value) {
  const std::optional<Segments> segments = SegmentsOfWord(value);
  if (!segments) return "malformed segments '" + value + "' (expected fixed or adaptive)";
  c.segments = *segments;
  return {};
}

std::string SceneFile(CommandLine& c, const std::string& value) {
  // Both --scene and a bare argument end up here, so one of each is refused just as two of a kind
  // are. A path that is not empty is the sign that a scene was already given.
  if (!c.scene_path.empty()) return "more than one scene file";
  return FileName(c.scene_path, value, "--scene");
}

// Named because the parser compares against them as well as listing them in the table.
constexpr std::string_view kHelp = "--help";
constexpr std::string_view kVersion = "--version";

// The order of the rows is the order of the lines in --help. A row's `belongs` decides which modes
// accept it, and `selects_mode` makes the parser apply it in the first pass; a new mode option
// needs that flag, or the checks in the second pass would run against the wrong mode.
const Option kOptions[] = {
    {"--headless", nullptr, kHeadless, true, "run the viewer from a script, without a window",
     [](CommandLine& c, const std::string&) {
       c.mode = Mode::Headless;
       return std::string();
     }},
    {"--stats", nullptr, kWindow, false,
     "tick timings on standard error, each second and (at exit) the whole run, and any protection the "
     "import child could not raise on this system",
     [](CommandLine& c, const std::string&) {
       c.window.stats = true;
       return std::string();
     }},
    {"--script", "FILE", kHeadless, false, "the events, one per line ('-', the default, is standard input)",
     [](CommandLine& c, const std::string& v) { return FileName(c.headless.script, v, "--script"); }},
    {"--trace", "FILE", kHeadless, false, "where the trace goes ('-', the default, is standard output)",
     [](CommandLine& c, const std::string& v) { return FileName(c.headless.trace, v, "--trace"); }},
    {"--png", "FILE", kHeadless, false, "write the final picture as a PNG",
     [](CommandLine& c, const std::string& v) { return FileName(c.headless.png, v, "--png"); }},
    {"--svg", "FILE", kHeadless, false, "write the final picture as SVG",
     [](CommandLine& c, const std::string& v) { return FileName(c.headless.svg, v, "--svg"); }},
    {"--size", "WxH", kSized, false,
     "the drawing area in pixels, each 1 to {side} (default {start}); the window grows around it",
     [](CommandLine& c, const std::string& v) {
       const auto size = ParseSize(v);
       if (!size)
         return "malformed size '" + v + "' (expected WxH, each 1 to " + std::to_string(kMaxPictureSide) +
                ")";
       // One size for every consumer: the scripted viewer, the window, the picture and the import,
       // which keeps its own picture size. A setting left out here would keep its default while
       // the others changed.
       c.headless.width = size->first;
       c.headless.height = size->second;
       c.import.picture_width = size->first;
       c.import.picture_height = size->second;
       c.window.size = size;
       c.picture.width = size->first;
       c.picture.height = size->second;
       return std::string();
     }},
    {"--frames", "DIR", kHeadless, false,
     "after every tick write the picture to DIR/frame-000001.png, DIR/frame-000002.png, ...",
     [](CommandLine& c, const std::string& v) { return FileName(c.headless.frames, v, "--frames"); }},
    {"--threads", "N", kSized, false,
     "threads for the frame, 1 to {threads} (default: the processors this process may run on); 1 is the "
     "sequential renderer, and every N draws the same",
     [](CommandLine& c, const std::string& v) {
       const auto count = ParseThreads(v);
       if (!count)
         return "malformed thread count '" + v + "' (expected 1 to " + std::to_string(kMaxThreads) + ")";
       c.headless.threads = *count;
       c.window.threads = *count;
       c.picture.threads = *count;
       return std::string();
     }},
    {"--scene", "FILE", kAnyMode, false,
     "the scene: a native scene file, or a model the import library reads (OBJ, PLY, STL, OFF, glTF, "
     "COLLADA, 3DS, FBX, ...); also the first bare argument",
     SceneFile},
    {"--write-scene", "OUT", kWriteScene, true,
     "write the scene start-up would build in the native format to OUT ('-' is standard output) and exit",
     [](CommandLine& c, const std::string& v) {
       c.mode = Mode::WriteScene;
       return FileName(c.write_scene, v, "--write-scene");
     }},
    {"--thumbnail", "IN OUT SIZE", kThumbnail, true,
     "write a PNG preview of the model file IN (a path or a file:// URI) to OUT, SIZE pixels wide, and exit "
     "(the desktop's thumbnailer)",
     nullptr, nullptr, 3, Thumbnail},
    {"--output", "PIC", kOutput, true,
     "write the start view as a PNG, or as SVG for a PIC ending in .svg ('-' is a PNG on standard "
     "output), in one frame, and exit",
     Output},
    FromImport(kImportOptions[0]),
    FromImport(kImportOptions[1]),
    FromImport(kImportOptions[2]),
    FromImport(kImportOptions[3]),
    {"--hidden", "show|remove|dash", kDrawing, false,
     "what faces hide: drawn as seen through, removed, or dashed (default show; remove for --thumbnail "
     "and --output)",
     Hidden},
    {"--aspect", "fill|true", kEveryMode, false,
     "the field of view across the width and the height (fill), or across the width with square pixels "
     "(true); default: the scene's own, true for an imported model",
     AspectOption},
    {"--segments", "fixed|adaptive", kEveryMode, false,
     "each edge as ten segments (fixed), or as few as keep each at most 8 pixels long on screen, up to ten "
     "(adaptive); default: the scene's own, adaptive for an imported model",
     SegmentsOption},
    {"--view", "front|back|left|right|top|bottom|iso", kDrawing, false,
     "the view every scene starts in, along the model's own axes, fitted (default: the start-up camera)",
     ViewOption},
    {kHelp, nullptr, kAnyMode, false, "show this text", nullptr},
    {kVersion, nullptr, kAnyMode, false, "show the version", nullptr},
};

// The word in the second column of --help. The cases match whole sets, not single bits, so
// kAnyMode and also any new combination without a case of its own come out as "any"; HelpText's
// introduction explains these words and has to agree with them.
std::string BelongsText(unsigned belongs) {
  switch (belongs) {
    case kWindow: return "window";
    case kHeadless: return "headless";
    case kWriteScene: return "write";
    case kThumbnail: return "thumbnail";
    case kViewers: return "both";
    case kOutput: return "output";
    case kSized: return "sized";
    case kDrawing: return "drawing";
    case kEveryMode: return "all";
    default: return "any";
  }
}

const char* ModeText(Mode mode) {
  switch (mode) {
    case Mode::Window: return "the window";
    case Mode::Headless: return "--headless";
    case Mode::WriteScene: return "--write-scene";
    case Mode::Thumbnail: return "--thumbnail";
    case Mode::Output: return "--output";
  }
  // Reached only by a value outside the enumeration.
  return "";
}

// "the window", "--headless", "the window or --headless", ...
std::string ModesText(unsigned belongs) {
  std::string text;
  // Walks the modes in the order of the enumeration and joins those whose bit is set: for kSized
  // (19) it gives "the window or --headless or --output". A new mode has to be added to this list
  // to be named in error messages.
  for (const Mode mode : {Mode::Window, Mode::Headless, Mode::WriteScene, Mode::Thumbnail, Mode::Output}) {
    if ((belongs & (1U << static_cast<unsigned>(mode))) == 0) continue;
    if (!text.empty()) text += " or ";
    text += ModeText(mode);
  }
  return text;
}

// Compares the whole argument, so "--size=640x480" is not found: a value has to be an argument of
// its own. The pointer returned leads into the static table and stays valid.
const Option* FindOption(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Applies an option to its values (none, one or several).
std::string ApplyOption(const Option& option, CommandLine& command, const std::vector<std::string>& values) {
  if (option.apply_values != nullptr) return option.apply_values(command, values);
  // An option without a value gets an empty string, which its handler ignores.
  const std::string value = values.empty() ? std::string() : values.front();
  if (option.import != nullptr) return ApplyImportOption(*option.import, value, command.import);
  return option.apply(command, value);
}

// Starts from a new CommandLine, so nothing that earlier options had set travels along with the
// error.
CommandLine Refuse(std::string error) {
  CommandLine refused;
  refused.action = CommandLine::Action::Error;
  refused.error = std::move(error);
  return refused;
}

}  // namespace

// An option's help with the limits it names written from their constants:
// {side} the largest side of a picture, {start} the start-up size, {threads}
// the most threads, {crease_max} and {crease} the crease angle's range and
// default.
std::string HelpOf(const Option& option) {
  std::string help = option.help;
  const std::pair<std::string_view, std::string> limits[] = {
      {"{side}", std::to_string(kMaxPictureSide)},
      {"{start}", std::to_string(kStartWidth) + "x" + std::to_string(kStartHeight)},
      {"{threads}", std::to_string(kMaxThreads)},
      {"{crease_max}", std::to_string(kMaxCreaseDegrees)},
      {"{crease}", std::to_string(kDefaultCreaseDegrees)},
  };
  for (const auto& [name, value] : limits) {
    // Searches again from the start after each replacement, so a limit named twice is filled in
    // twice. The loop ends because the numbers put in contain no braces.
    for (std::size_t at; (at = help.find(name)) != std::string::npos;) help.replace(at, name.size(), value);
  }
  return help;
}

std::string HelpText() {
  std::string text =
      "usage: wireview [OPTION]... [FILE]                  opens the viewer window\n"
      "       wireview --headless [OPTION]... [FILE]       runs the viewer from a script, without a window\n"
      "       wireview [--scene FILE] --write-scene OUT    writes the scene in the native format\n"
      "       wireview --thumbnail IN OUT SIZE             writes a preview of a model file as a PNG\n"
      "       wireview [OPTION]... --output PIC [FILE]     writes the start view as a PNG or SVG picture\n"
      "\n"
      "FILE is the scene to show instead of the built-in one (as --scene). Each option\n"
      "belongs to the window, to --headless (headless), to both, to --write-scene\n"
      "(write), to --thumbnail (thumbnail), to --output (output), to the window,\n"
      "--headless and --output (sized), to the four that draw (drawing), to any but\n"
      "--thumbnail (any), or to every mode (all); an option of another mode is\n"
      "refused.\n"
      "\n";
  for (const Option& option : kOptions) {
    std::string left = "  " + std::string(option.name);
    if (option.value != nullptr) left += std::string(" ") + option.value;
    char line[512];
    // The name and value are padded to 30 characters and the mode word to 9; a longer name pushes
    // the rest to the right instead of being cut. The whole entry, newline included, has to fit in
    // 511 characters, as snprintf drops what goes beyond.
    std::snprintf(line, sizeof line, "%-30s%-9s %s\n", left.c_str(), BelongsText(option.belongs).c_str(),
                  HelpOf(option).c_str());
    text += line;
  }
  return text;
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine command;
  // The default for all modes, set first so that --threads can overwrite it in the second pass.
  command.headless.threads = AvailableThreads();
  command.window.threads = command.headless.threads;
  command.picture.threads = command.headless.threads;
  // First the options and their values, and the mode they choose; then each
  // option, in order, checked against the mode and applied.
  std::vector<std::pair<const Option*, std::vector<std::string>>> given;
  bool headless = false;
  bool thumbnail = false;
  bool output = false;
  int modes = 0;  // the options that choose a mode
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Anything that does not begin with '-' is queued as the value of --scene, so it meets the
    // same mode check and the same refusal of a second file. A lone "-" is not a bare argument and
    // is looked up as an option.
    if (!arg.empty() && arg.front() != '-') {
      given.emplace_back(FindOption("--scene"), std::vector<std::string>{std::string(arg)});
      continue;
    }
    const Option* option = FindOption(arg);
    if (option == nullptr) return Refuse("unknown option '" + std::string(arg) + "'");
    // Ends the parse at once: arguments after --help are not looked at, and no mode check is made.
    // An error in an argument before it has already been returned.
    if (option->name == kHelp) {
      command.action = CommandLine::Action::Help;
      return command;
    }
    if (option->name == kVersion) {
      command.action = CommandLine::Action::Version;
      return command;
    }
    std::vector<std::string> values;
    if (option->value != nullptr) {
      // The last value would be at i + values, which has to stay below argc. For "wireview
      // --thumbnail a b", i is 1 and argc is 4, so 1 + 3 >= 4 and the option is refused instead of
      // reading past the arguments.
      if (i + static_cast<int>(option->values) >= argc) {
        return Refuse("option " + std::string(arg) +
                      (option->values == 1 ? " needs a value"
                                           : " needs " + std::to_string(option->values) + " values"));
      }
      // Values are taken as they stand, even with a leading '-', which is what lets "--trace -"
      // name standard output.
      for (std::size_t k = 0; k < option->values; ++k) values.emplace_back(argv[++i]);
    }
    if (option->name == "--headless") headless = true;
    if (option->name == "--thumbnail") thumbnail = true;
    if (option->name == "--output") output = true;
    // Applied now, not in the second pass, because every check there needs the final mode. "--size
    // 64x64 --output p.png" is accepted for this reason.
    if (option->selects_mode) {
      ++modes;
      if (const std::string error = ApplyOption(*option, command, values); !error.empty())
        return Refuse(error);
    }
    given.emplace_back(option, std::move(values));
  }
  // `modes` counts occurrences, not different modes, so giving --thumbnail or --output twice is
  // refused here too.
  if (thumbnail && modes > 1)
    return Refuse("--thumbnail writes one preview and exits: it goes with no other mode");
  if (output && modes > 1) return Refuse("--output writes one picture and exits: it goes with no other mode");
  // Catches --write-scene given after --headless, where the later one has set the mode. In the
  // other order the mode is Headless, and the membership check below refuses --write-scene.
  if (headless && command.mode == Mode::WriteScene) {
    return Refuse("--write-scene writes the scene and exits: it does not go with --headless");
  }

  for (const auto& [option, values] : given) {
    if ((option->belongs & (1U << static_cast<unsigned>(command.mode))) == 0) {
      return Refuse("option " + std::string(option->name) + " goes with " + ModesText(option->belongs) +
                    ", not with " + ModeText(command.mode));
    }
    // Mode options pass the membership check like the others but were applied in the first pass.
    // Applying them again would be repeated work.
    if (option->selects_mode) continue;
    if (const std::string error = ApplyOption(*option, command, values); !error.empty()) return Refuse(error);
  }

  // The style every mode's viewer starts with.
  DrawingStyle style;
  style.edges = command.import.edges;
  style.crease_degrees = command.import.crease_degrees;
  style.hidden = command.hidden.value_or(HiddenMode::Show);
  style.aspect = command.aspect;
  style.segments = command.segments;
  command.window.style = style;
  command.headless.style = style;
  // Only the default changes between the two styles: an explicit --hidden gives the viewers and
  // the picture the same mode. The viewers' copies were made above, so this assignment does not
  // reach them.
  style.hidden = command.hidden.value_or(HiddenMode::Remove);
  command.picture.style = style;
  return command;
}

}  // namespace wireview
