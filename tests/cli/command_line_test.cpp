// The command line's drawing options: --hidden, and the edges and crease
// angle of the import options, as each mode's viewer is handed them.
#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wireview {
namespace {

CommandLine Parse(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"wireview"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

bool SameStyle(const DrawingStyle& a, const DrawingStyle& b) {
  return a.edges == b.edges && a.hidden == b.hidden && a.crease_degrees == b.crease_degrees;
}

std::string StyleName(const DrawingStyle& style) {
  return "edges " + std::to_string(static_cast<int>(style.edges)) + ", hidden " +
         std::to_string(static_cast<int>(style.hidden)) + ", crease " + std::to_string(style.crease_degrees);
}

TEST(CommandLineStyleTest, EachModeStartsWithTheStyleTheOptionsSay) {
  struct Case {
    std::vector<std::string> args;
    Mode mode;
    DrawingStyle style;  // the style of that mode's options
  };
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
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& arg : c.args) name += arg + " ";
    const CommandLine command = Parse(c.args);
    ASSERT_EQ(command.action, CommandLine::Action::Run) << name << ": " << command.error;
    EXPECT_EQ(command.mode, c.mode) << name;
    const DrawingStyle& got = c.mode == Mode::Window     ? command.window.style
                              : c.mode == Mode::Headless ? command.headless.style
                                                         : command.thumbnail.style;
    EXPECT_TRUE(SameStyle(got, c.style)) << name << ": " << StyleName(got);
    // The import still reads the edges and the angle it was given.
    EXPECT_EQ(command.import.edges, c.style.edges) << name;
    EXPECT_EQ(command.import.crease_degrees, c.style.crease_degrees) << name;
  }
}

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
       "option --hidden goes with the window or --headless or --thumbnail, not with --write-scene"},
      // Only the drawing options go with a thumbnail.
      {{"--thumbnail", "a.obj", "b.png", "64", "--up", "+z"},
       "option --up goes with the window or --headless or --write-scene, not with --thumbnail"},
      {{"--thumbnail", "a.obj", "b.png", "64", "--keep-units"},
       "option --keep-units goes with the window or --headless or --write-scene, not with --thumbnail"},
  };
  for (const auto& [args, error] : cases) {
    const CommandLine command = Parse(args);
    EXPECT_EQ(command.action, CommandLine::Action::Error) << error;
    EXPECT_EQ(command.error, error);
  }
}

TEST(CommandLineStyleTest, TheHelpNamesTheModesOfTheDrawingOptions) {
  const std::string help = HelpText();
  const std::pair<const char*, const char*> lines[] = {
      {"--hidden show|remove|dash ", "drawing"},
      {"--crease DEG ", "all"},
      {"--keep-units ", "any"},
  };
  for (const auto& [option, mode] : lines) {
    const std::string start = std::string("\n  ") + option;
    const std::size_t at = help.find(start);
    ASSERT_NE(at, std::string::npos) << option;
    const std::size_t word = help.find_first_not_of(' ', at + start.size());
    EXPECT_EQ(help.substr(word, std::string(mode).size() + 1), std::string(mode) + " ") << option;
  }
  EXPECT_NE(help.find("what faces hide: drawn as seen through, removed, or dashed (default show"),
            std::string::npos);
}

}  // namespace
}  // namespace wireview
