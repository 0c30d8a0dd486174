// The window's table of command keys: which key gives which command, and the
// names the help panel and the docs give them.
#include "app/window_commands.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "camera/key_codes.hpp"

namespace wireview {
namespace {

constexpr int Digit(int digit) { return key::kDigit0 + digit; }
constexpr int kO = key::kA + ('O' - 'A');

// Every code a key event can carry, and some it cannot.
constexpr int kLastCode = 300;

// What the keys gave before their commands were a table: every other code,
// with Ctrl or without, gives none.
TEST(WindowCommandsTest, CommandOfKeyIsTheRoutingsKeysAndNoOther) {
  const std::map<std::pair<int, bool>, WindowCommand> expected = {
      {{key::kQ, true}, WindowCommand::Quit},
      {{key::kW, true}, WindowCommand::Quit},
      {{Digit(1), true}, WindowCommand::ViewBack},
      {{Digit(3), true}, WindowCommand::ViewLeft},
      {{Digit(7), true}, WindowCommand::ViewBottom},
      {{Digit(1), false}, WindowCommand::ViewFront},
      {{Digit(3), false}, WindowCommand::ViewRight},
      {{Digit(5), false}, WindowCommand::ViewIso},
      {{Digit(7), false}, WindowCommand::ViewTop},
      {{key::kHome, false}, WindowCommand::FitToView},
      {{key::kPageDown, false}, WindowCommand::NextFile},
      {{key::kPageUp, false}, WindowCommand::PreviousFile},
      {{key::kF1, false}, WindowCommand::Help},
      {{key::kI, false}, WindowCommand::Info},
      {{key::kH, false}, WindowCommand::HiddenLines},
  };
  for (int code = -1; code <= kLastCode; ++code) {
    for (const bool ctrl : {false, true}) {
      const auto found = expected.find({code, ctrl});
      const WindowCommand want = found == expected.end() ? WindowCommand::None : found->second;
      EXPECT_EQ(CommandOfKey(code, ctrl), want) << code << (ctrl ? " with Ctrl" : "");
    }
  }
}

// Escape abandons a load with Ctrl held or not, and no other key does; the
// toolkit's keys are no command of the routing's.
TEST(WindowCommandsTest, EscapeAloneRunsAlongsideAndTheShortcutsAreTheToolkits) {
  for (int code = -1; code <= kLastCode; ++code) {
    for (const bool ctrl : {false, true}) {
      EXPECT_EQ(CommandAlongsideKey(code, ctrl),
                code == key::kEscape ? WindowCommand::CancelLoad : WindowCommand::None)
          << code << (ctrl ? " with Ctrl" : "");
    }
  }
  struct Case {
    WindowCommand command;
    int code;
    KeyModifiers modifiers;
    KeyTaker taker;
  };
  const Case cases[] = {
      {WindowCommand::OpenScene, kO, KeyModifiers::Ctrl, KeyTaker::Shortcut},
      {WindowCommand::SavePicture, key::kS, KeyModifiers::Ctrl, KeyTaker::Shortcut},
      {WindowCommand::CancelLoad, key::kEscape, KeyModifiers::CtrlOrNot, KeyTaker::Alongside},
      {WindowCommand::Quit, key::kQ, KeyModifiers::Ctrl, KeyTaker::Routing},
      {WindowCommand::ViewBack, Digit(1), KeyModifiers::Ctrl, KeyTaker::Routing},
      {WindowCommand::FitToView, key::kHome, KeyModifiers::None, KeyTaker::Routing},
  };
  for (const Case& c : cases) {
    const std::optional<CommandKeyOf> key = KeyOfCommand(c.command);
    ASSERT_TRUE(key) << c.code;
    EXPECT_EQ(key->key.command, c.command) << c.code;
    EXPECT_EQ(key->key.code, c.code) << c.code;
    EXPECT_EQ(key->key.modifiers, c.modifiers) << c.code;
    EXPECT_EQ(key->taker, c.taker) << c.code;
  }
  EXPECT_FALSE(KeyOfCommand(WindowCommand::None));
  EXPECT_EQ(CommandOfKey(kO, true), WindowCommand::None);
  EXPECT_EQ(CommandOfKey(key::kS, true), WindowCommand::None);
}

// A row of the table added later can neither take a key another row has nor
// leave a command without its key.
TEST(WindowCommandsTest, EveryCommandHasAKeyAndNoKeyTwoCommands) {
  std::set<WindowCommand> commands;
  for (int code = -1; code <= kLastCode; ++code) {
    for (const bool ctrl : {false, true}) {
      std::vector<std::string> takers;
      for (const CommandRow& row : WindowCommandRows()) {
        for (const CommandKey& key : row.used_keys()) {
          if (key.Matches(code, ctrl)) takers.push_back(KeyText(key));
        }
      }
      EXPECT_LE(takers.size(), 1u) << code << (ctrl ? " with Ctrl" : "") << ": "
                                   << testing::PrintToString(takers);
    }
  }
  for (const CommandRow& row : WindowCommandRows()) {
    EXPECT_FALSE(row.used_keys().empty()) << row.words;
    EXPECT_FALSE(row.words.empty());
    for (const CommandKey& key : row.used_keys()) {
      EXPECT_FALSE(KeyName(key.code).empty()) << row.words;
      commands.insert(key.command);
    }
    // Unused keys only after the used ones.
    for (std::size_t i = row.used_keys().size(); i < row.keys.size(); ++i) {
      EXPECT_EQ(row.keys[i].command, WindowCommand::None) << row.words;
    }
  }
  // Every command from the first after None to the last has a row.
  for (int c = static_cast<int>(WindowCommand::FitToView); c <= static_cast<int>(WindowCommand::CancelLoad);
       ++c) {
    EXPECT_TRUE(commands.count(static_cast<WindowCommand>(c))) << c;
  }
  EXPECT_FALSE(commands.count(WindowCommand::None));
  // The last row joins with none.
  EXPECT_FALSE(WindowCommandRows().back().joined_with_next);
}

TEST(WindowCommandsTest, KeysAreNamedOnceEach) {
  const std::pair<int, const char*> names[] = {
      {key::kHome, "Home"},
      {key::kPageDown, "PageDown"},
      {key::kF1, "F1"},
      {key::kF1 + 11, "F12"},
      {kO, "O"},
      {key::kZ, "Z"},
      {Digit(0), "0"},
      {Digit(9), "9"},
      {key::kComma, "comma"},
      {key::kPeriod, "period"},
      {key::kEnter, "Enter"},
      {key::kControl, "Ctrl"},
      {key::kEscape, "Escape"},
      {0, ""},
      {key::kF1 + 12, ""},
      {key::kZ + 1, ""},
  };
  for (const auto& [code, name] : names) EXPECT_EQ(KeyName(code), name) << code;
  // No two keys share a name, and no name could be read as two keys.
  std::map<std::string, int> seen;
  for (int code = -1; code <= kLastCode; ++code) {
    const std::string name = KeyName(code);
    if (name.empty()) continue;
    EXPECT_TRUE(seen.emplace(name, code).second) << name << ": " << code << " and " << seen[name];
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_EQ(name.find('+'), std::string::npos) << name;
    EXPECT_EQ(name.find(' '), std::string::npos) << name;
  }
}

// The panel's lines: a row's keys joined, Ctrl written before its key, and
// the joined rows on one line.
TEST(WindowCommandsTest, TheHelpPanelsLinesAreTheTablesRows) {
  const std::vector<HelpSection> sections = HelpPanelSections();
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].title, "Keys (while held)");
  EXPECT_EQ(sections[1].title, "Commands");
  EXPECT_EQ(sections[2].title, "Mouse");
  ASSERT_EQ(sections[0].lines.size(), HeldKeyRows().size());
  ASSERT_EQ(sections[2].lines.size(), MouseRows().size());
  EXPECT_EQ(sections[0].lines[0].what, "W / S");
  EXPECT_EQ(sections[0].lines.back().what, "Enter");
  std::size_t joined = 0;
  for (const CommandRow& row : WindowCommandRows()) joined += row.joined_with_next ? 1 : 0;
  ASSERT_EQ(sections[1].lines.size(), WindowCommandRows().size() - joined);

  std::map<std::string, std::string> lines;
  for (const HelpLine& line : sections[1].lines) lines[line.what] = line.words;
  const std::pair<const char*, const char*> expected[] = {
      {"PageDown / PageUp", "next / previous model of the folder"},
      {"Ctrl+1 / Ctrl+3 / Ctrl+7", "back / left / bottom view"},
      {"Ctrl+O / Ctrl+S", "open a scene / save the picture"},
      {"Ctrl+Q / Ctrl+W", "quit"},
      {"Escape", "abandon a scene that is loading"},
  };
  for (const auto& [what, words] : expected) EXPECT_EQ(lines[what], words) << what;
  EXPECT_FALSE(lines.count("Ctrl+O"));
}

}  // namespace
}  // namespace wireview
