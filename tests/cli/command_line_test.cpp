// The command line's drawing options: --hidden, and the edges and crease
// angle of the import options, as each mode's viewer is handed them.
#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wireview {
namespace {

// Turns a row's words into an argc/argv pair, with "wireview" put first as the program name a real
// command line begins with. {"--hidden", "dash"} is parsed with a count of 3, and an empty row
// with a count of 1, which is how a start without options is tried. The array has no null pointer
// at its end, so the count alone bounds it.
CommandLine Parse(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"wireview"};
  // The array borrows its characters from args, so the loop must take each string by reference:
  // c_str() of a copy would dangle after its turn.
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Compares field by field, so a field added to DrawingStyle goes unnoticed by these tests until it
// is added here. The crease is compared exactly, which suits values such as 12.5 and 40 that a
// double holds without rounding. An aspect or segments that was not given equals only another that
// was not given.
bool SameStyle(const DrawingStyle& a, const DrawingStyle& b) {
  return a.edges == b.edges && a.hidden == b.hidden && a.crease_degrees == b.crease_degrees &&
         a.aspect == b.aspect && a.segments == b.segments;
}

// Spells a style out for the failure message. Enumerators appear as their numbers, and -1 marks an
// aspect or segments that was not given, apart from an enumerator numbered 0. The crease is
// printed with six decimals, 12.5 as 12.500000, so two angles closer than that look alike here
// though SameStyle tells them apart.
std::string StyleName(const DrawingStyle& style) {
  return "edges " + std::to_string(static_cast<int>(style.edges)) + ", hidden " +
         std::to_string(static_cast<int>(style.hidden)) + ", crease " + std::to_string(style.crease_degrees) +
         ", aspect " + std::to_string(style.aspect ? static_cast<int>(*style.aspect) : -1) + ", segments " +
         std::to_string(style.segments ? static_cast<int>(*style.segments) : -1);
}

// Drawing options may stand before or after the option that chooses the mode, and a repeated one
// takes its last value: "--hidden remove --hidden dash" ends as Dash.
TEST(CommandLineStyleTest, EachModeStartsWithTheStyleTheOptionsSay) {
  struct Case {
    std::vector<std::string> args;
    Mode mode;
    DrawingStyle style;  // the style of that mode's options
  };
  // Fields a row leaves out keep the defaults of DrawingStyle, so {} expects an untouched style.
  // The rows that give "--hidden show" and expect {} also hold the default to Show.
  const Case cases[] = {
      {{}, Mode::Window, {}},
      {{"--hidden", "remove"}, Mode::Window, {.hidden = HiddenMode::Remove}},
      {{"--hidden", "dash", "--edges", "feature", "--crease", "12.5"},
       Mode::Window,
       {.edges = EdgeMode::Feature, .hidden = HiddenMode::Dash, .crease_degrees = 12.5}},
      {{"--headless"}, Mode::Headless, {}},
      {{"--headless", "--hidden", "show"}, Mode::Headless, {}},
      {{"--hidden", "dash", "--headless"}, Mode::Headless, {.hidden = HiddenMode::Dash}},
      {{"--headless", "--edges", "feature", "--hidden", "remove", "--hidden", "dash"},
       Mode::Headless,
       {.edges = EdgeMode::Feature, .hidden = HiddenMode::Dash}},
      // A preview leaves out what faces hide unless told otherwise.
      {{"--thumbnail", "a.obj", "b.png", "64"}, Mode::Thumbnail, {.hidden = HiddenMode::Remove}},
      {{"--thumbnail", "a.obj", "b.png", "64", "--hidden", "show"}, Mode::Thumbnail, {}},
      {{"--edges", "feature", "--crease", "40", "--thumbnail", "a.obj", "b.png", "64"},
       Mode::Thumbnail,
       {.edges = EdgeMode::Feature, .hidden = HiddenMode::Remove, .crease_degrees = 40}},
      // The one-line picture draws as a thumbnail does.
      {{"--output", "m.png", "m.obj"}, Mode::Output, {.hidden = HiddenMode::Remove}},
      {{"m.obj", "--hidden", "dash", "--edges", "outline", "--output", "m.svg"},
       Mode::Output,
       {.edges = EdgeMode::Outline, .hidden = HiddenMode::Dash}},
      // The aspect and the segments are chosen over the scene's own only
      // when given.
      {{"--aspect", "true", "--segments", "adaptive"},
       Mode::Window,
       {.aspect = Aspect::True, .segments = Segments::Adaptive}},
      {{"--headless", "--aspect", "fill"}, Mode::Headless, {.aspect = Aspect::Fill}},
      {{"--segments", "fixed", "--output", "m.png", "m.obj"},
       Mode::Output,
       {.hidden = HiddenMode::Remove, .segments = Segments::Fixed}},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& arg : c.args) name += arg + " ";
    const CommandLine command = Parse(c.args);
    // A row that fails to parse ends the whole test here, since its options could not be compared
    // with anything; the rows after it are not tried.
    ASSERT_EQ(command.action, CommandLine::Action::Run) << name << ": " << command.error;
    EXPECT_EQ(command.mode, c.mode) << name;
    // Thumbnail and Output share the picture options, so they fall together into the last branch.
    // A further mode would land there too unless it gets a branch of its own.
    const DrawingStyle& got = c.mode == Mode::Window     ? command.window.style
                              : c.mode == Mode::Headless ? command.headless.style
                                                         : command.picture.style;
    EXPECT_TRUE(SameStyle(got, c.style)) << name << ": " << StyleName(got);
    // The import still reads the edges and the angle it was given.
    EXPECT_EQ(command.import.edges, c.style.edges) << name;
    EXPECT_EQ(command.import.crease_degrees, c.style.crease_degrees) << name;
  }
}

// Values must match exactly: another case, a trailing space or an empty word is malformed, while
// an option with nothing after it "needs a value". The messages are the parser's own, without the
// "wireview: " and "(try --help)" that the binary prints around them.
TEST(CommandLineStyleTest, BadValuesAndOtherModesAreRefusedInOneLine) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--hidden"}, "option --hidden needs a value"},
      {{"--headless", "--hidden", "Remove"},
       "malformed hidden-line mode 'Remove' (expected show, remove or dash)"},
      {{"--hidden", ""}, "malformed hidden-line mode '' (expected show, remove or dash)"},
      {{"--hidden", "remove "}, "malformed hidden-line mode 'remove ' (expected show, remove or dash)"},
      {{"--hidden", "hide"}, "malformed hidden-line mode 'hide' (expected show, remove or dash)"},
      {{"--thumbnail", "a.obj", "b.png", "64", "--hidden", "dashed"},
       "malformed hidden-line mode 'dashed' (expected show, remove or dash)"},
      {{"--write-scene", "-", "--hidden", "remove"},
       "option --hidden goes with the window or --headless or --thumbnail or --output, not with "
       "--write-scene"},
      // A thumbnail takes the picture's view, and not the size of the others.
      {{"--thumbnail", "a.obj", "b.png", "64", "--size", "10x10"},
       "option --size goes with the window or --headless or --output, not with --thumbnail"},
      {{"--output", "m.png", "--script", "s"}, "option --script goes with --headless, not with --output"},
      {{"--output", "m.png", "--headless"},
       "--output writes one picture and exits: it goes with no other mode"},
      {{"--thumbnail", "a.obj", "b.png", "64", "--output", "m.png"},
       "--thumbnail writes one preview and exits: it goes with no other mode"},
      {{"--output", ""}, "option --output needs a file name"},
      {{"--output", "m.png", "--hidden", "dashed"},
       "malformed hidden-line mode 'dashed' (expected show, remove or dash)"},
      {{"--aspect", "square"}, "malformed aspect 'square' (expected fill or true)"},
      {{"--segments", "8"}, "malformed segments '8' (expected fixed or adaptive)"},
      {{"--view", "up"}, "malformed view 'up' (expected front|back|left|right|top|bottom|iso)"},
      {{"--write-scene", "-", "--view", "top"},
       "option --view goes with the window or --headless or --thumbnail or --output, not with --write-scene"},
  };
  // Both checks let the loop go on, so one run reports every row that differs. The expected
  // message names the row.
  for (const auto& [args, error] : cases) {
    const CommandLine command = Parse(args);
    EXPECT_EQ(command.action, CommandLine::Action::Error) << error;
    EXPECT_EQ(command.error, error);
  }
}

// --output and --thumbnail take one picture's options: its file and format,
// its size, its threads, and how the model is read.
TEST(CommandLineStyleTest, ThePicturesTakeTheirFileSizeAndView) {
  struct Case {
    std::vector<std::string> args;
    Mode mode;
    std::string output;
    PictureFormat format;
    int width;
    int height;
    std::string scene;  // the scene file of the command line
    UpAxis up;
    bool keep_units;
  };
  // A bare file name and --scene fill the same scene path. The thumbnail row expects an empty one,
  // and its 64 leaves the picture's width and height at the default 556 and 452.
  const Case cases[] = {
      {{"--output", "m.png", "m.obj"},
       Mode::Output,
       "m.png",
       PictureFormat::Png,
       556,
       452,
       "m.obj",
       UpAxis::FromFile,
       false},
      {{"--scene", "m.obj", "--output", "m.SVG", "--size", "300x200", "--up", "+z"},
       Mode::Output,
       "m.SVG",
       PictureFormat::Svg,
       300,
       200,
       "m.obj",
       UpAxis::PlusZ,
       false},
      {{"--output", "-", "--keep-units"},
       Mode::Output,
       "-",
       PictureFormat::Png,
       556,
       452,
       "",
       UpAxis::FromFile,
       true},
      {{"--output", "a.svg.png", "m.obj"},
       Mode::Output,
       "a.svg.png",
       PictureFormat::Png,
       556,
       452,
       "m.obj",
       UpAxis::FromFile,
       false},
      // A thumbnail is a PNG whatever OUT is called; its size is its own.
      {{"--up", "+z", "--thumbnail", "a.obj", "b.svg", "64", "--keep-units"},
       Mode::Thumbnail,
       "b.svg",
       PictureFormat::Png,
       556,
       452,
       "",
       UpAxis::PlusZ,
       true},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& arg : c.args) name += arg + " ";
    const CommandLine command = Parse(c.args);
    ASSERT_EQ(command.action, CommandLine::Action::Run) << name << ": " << command.error;
    EXPECT_EQ(command.mode, c.mode) << name;
    EXPECT_EQ(command.picture.output, c.output) << name;
    EXPECT_EQ(command.picture.format, c.format) << name;
    EXPECT_EQ(command.picture.width, c.width) << name;
    EXPECT_EQ(command.picture.height, c.height) << name;
    EXPECT_EQ(command.scene_path, c.scene) << name;
    EXPECT_EQ(command.import.up, c.up) << name;
    EXPECT_EQ(command.import.keep_units, c.keep_units) << name;
  }
  EXPECT_EQ(Parse({"--output", "m.png", "--threads", "3"}).picture.threads, 3);
  // Only a final ".svg" in the file's own name counts, in upper or lower case, and something must
  // come before it: ".svg" alone is a PNG, and so is "dir.svg/a", where the ending belongs to the
  // folder.
  const std::pair<const char*, PictureFormat> names[] = {
      {"a.svg", PictureFormat::Svg},     {"A.Svg", PictureFormat::Svg},  {".svg", PictureFormat::Png},
      {"svg", PictureFormat::Png},       {"a.svgz", PictureFormat::Png}, {"-", PictureFormat::Png},
      {"dir.svg/a", PictureFormat::Png},
  };
  for (const auto& [output, format] : names) EXPECT_EQ(PictureFormatOf(output), format) << output;
}

TEST(CommandLineStyleTest, TheHelpNamesTheModesOfTheDrawingOptions) {
  const std::string help = HelpText();
  const std::pair<const char*, const char*> lines[] = {
      {"--hidden show|remove|dash ", "drawing"},
      {"--crease DEG ", "all"},
      {"--keep-units ", "all"},
      {"--size WxH ", "sized"},
      {"--output PIC ", "output"},
  };
  for (const auto& [option, mode] : lines) {
    // The line break and two spaces tie the match to the start of an option's own line, so a
    // mention of the option in another line's text is not taken for it.
    const std::string start = std::string("\n  ") + option;
    const std::size_t at = help.find(start);
    // Must stop the test when nothing is found: adding to npos below would wrap round and search
    // from a meaningless place.
    ASSERT_NE(at, std::string::npos) << option;
    const std::size_t word = help.find_first_not_of(' ', at + start.size());
    // One character more than the mode is compared, so the word must end there: for "all" the four
    // characters "all " are wanted, and a longer word starting with "all" fails.
    EXPECT_EQ(help.substr(word, std::string(mode).size() + 1), std::string(mode) + " ") << option;
  }
  // The phrase holds no line break, so the help has to keep it on one line.
  EXPECT_NE(help.find("what faces hide: drawn as seen through, removed, or dashed (default show"),
            std::string::npos);
}

}  // namespace
}  // namespace wireview
