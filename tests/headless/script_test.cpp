/*
 * Pins down how one line of a headless script becomes a ScriptLine: an event with its fields, a
 * line to skip, or a bad line with a reason. Most tests walk a table of literal lines through
 * Read, which applies the line reader's rules before the parser's. The long-line test and the
 * checks of option values call the parsers directly. Reasons are compared word for word, so
 * rewording a message in the parser means changing the table here too.
 */
#include "app/headless/script.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>

namespace wireview {
namespace {

using Kind = ScriptEvent::Kind;

// A line of a script as the run reads it: through the script's line rules
// (a carriage return before its end dropped), then parsed. The lines are
// kept, since an event's reply is a part of its line.
ScriptLine Read(std::string_view text) {
  // Adding at the end of a deque leaves its earlier strings where they are, so replies from
  // earlier calls stay valid. A vector could move the strings as it grows, and a short string
  // keeps its characters inside itself. Being static, the deque also outlives the call that
  // returns the view.
  static std::deque<std::string> lines;
  std::stringbuf in{std::string(text)};
  LineReader reader(&in, kScriptLines);
  std::string& line = lines.emplace_back();
  // Any result but Line leaves an empty line, which parses as Skip, so a failed read shows up as a
  // wrong status wherever an event or a bad line is expected.
  if (reader.Next(line) != LineReader::Result::Line) line.clear();
  return ParseScriptLine(line);
}

// Numbers are decimal even with leading zeros: "007" is 7 and "-010" is -10, not octal 8. A bare
// "tick" counts as one tick, while words that take no number leave both values at 0. The rows also
// hold the accepted ends of several ranges, such as 65535 for a key and 16384 for a size.
TEST(ScriptLineTest, Events) {
  struct Case {
    const char* line;
    Kind kind;
    long first, second;
  };
  const Case cases[] = {
      {"keydown 87", Kind::KeyDown, 87, 0},
      {"keyup 0", Kind::KeyUp, 0, 0},
      {"keydown 65535", Kind::KeyDown, 65535, 0},
      {"keydown 007", Kind::KeyDown, 7, 0},
      {"tick", Kind::Tick, 1, 0},
      {"tick 1000000", Kind::Tick, 1000000, 0},
      {"tick 3\r", Kind::Tick, 3, 0},
      {"button", Kind::Button, 0, 0},
      {"size 1 16384", Kind::Size, 1, 16384},
      {"drag 12 -7", Kind::Drag, 12, -7},
      {"drag -100000 100000", Kind::Drag, -100000, 100000},
      {"drag 0 -0", Kind::Drag, 0, 0},
      {"drag 005 -010", Kind::Drag, 5, -10},
      {"orbit 556 0", Kind::Orbit, 556, 0},
      {"orbit -100000 100000\r", Kind::Orbit, -100000, 100000},
      {"fit", Kind::Fit, 0, 0},
      {"fit\r", Kind::Fit, 0, 0},
      {"wheel 3", Kind::Wheel, 3, 0},
      {"wheel -1000\r", Kind::Wheel, -1000, 0},
      {"wheel 1000", Kind::Wheel, 1000, 0},
  };
  for (const auto& c : cases) {
    const ScriptLine parsed = Read(c.line);
    // The assertion ends the test at the first row that isn't an event, since the fields compared
    // below only mean something for one.
    ASSERT_EQ(parsed.status, ScriptLine::Status::Event) << c.line << ": " << parsed.reason;
    EXPECT_EQ(parsed.event.kind, c.kind) << c.line;
    EXPECT_EQ(parsed.event.first, c.first) << c.line;
    EXPECT_EQ(parsed.event.second, c.second) << c.line;
  }
}

// A '#' needs no space after it to start a comment. Blanks are skipped only when nothing else is
// on the line: " tick" is a bad line, as the table of reasons shows.
TEST(ScriptLineTest, SkippedLines) {
  for (const char* line : {"", "   ", "\t", "\r", "  \r", "# a comment", "#tick"}) {
    EXPECT_EQ(Read(line).status, ScriptLine::Status::Skip) << line;
  }
}

// Exactly one space after the label is the separator, and the rest is the reply, untouched: two
// spaces before "12 abc " give " 12 abc ".
TEST(ScriptLineTest, ClickRepliesRunToTheEndOfTheLine) {
  struct Case {
    const char* line;
    StatusLabel label;
    // True once the separating space is there, even with nothing after it. That keeps an empty
    // reply apart from no reply at all.
    bool confirmed;
    const char* reply;
  };
  const Case cases[] = {
      {"click LabelX", StatusLabel::LabelX, false, ""},
      {"click LabelX ", StatusLabel::LabelX, true, ""},
      {"click LabelFOV 45.5", StatusLabel::LabelFOV, true, "45.5"},
      {"click LabelY  12 abc ", StatusLabel::LabelY, true, " 12 abc "},
      {"click LabelEl x\r", StatusLabel::LabelEl, true, "x"},
      {"click LabelRo", StatusLabel::LabelRo, false, ""},
      {"click LabelZ -1e3", StatusLabel::LabelZ, true, "-1e3"},
  };
  for (const auto& c : cases) {
    const ScriptLine parsed = Read(c.line);
    ASSERT_EQ(parsed.status, ScriptLine::Status::Event) << c.line;
    EXPECT_EQ(parsed.event.kind, Kind::Click);
    EXPECT_EQ(parsed.event.label, c.label) << c.line;
    EXPECT_EQ(parsed.event.confirmed, c.confirmed) << c.line;
    EXPECT_EQ(parsed.event.reply, c.reply) << c.line;
  }
}

TEST(ScriptLineTest, LabelsOnOff) {
  EXPECT_TRUE(Read("labels on").event.on);
  EXPECT_FALSE(Read("labels off").event.on);
  EXPECT_EQ(Read("labels off").event.kind, Kind::Labels);
}

// Each row checks both modes, so a word must also leave the other one alone: "edges feature" still
// expects Show, and "hidden dash" still expects All.
TEST(ScriptLineTest, TheDrawingStyleWords) {
  struct Case {
    const char* line;
    Kind kind;
    HiddenMode hidden;
    EdgeMode edges;
  };
  const Case cases[] = {
      {"hidden show", Kind::Hidden, HiddenMode::Show, EdgeMode::All},
      {"hidden remove", Kind::Hidden, HiddenMode::Remove, EdgeMode::All},
      {"hidden dash\r", Kind::Hidden, HiddenMode::Dash, EdgeMode::All},
      {"edges all", Kind::Edges, HiddenMode::Show, EdgeMode::All},
      {"edges feature", Kind::Edges, HiddenMode::Show, EdgeMode::Feature},
      {"edges outline\r", Kind::Edges, HiddenMode::Show, EdgeMode::Outline},
  };
  for (const Case& c : cases) {
    const ScriptLine parsed = Read(c.line);
    ASSERT_EQ(parsed.status, ScriptLine::Status::Event) << c.line << ": " << parsed.reason;
    EXPECT_EQ(parsed.event.kind, c.kind) << c.line;
    EXPECT_EQ(parsed.event.hidden, c.hidden) << c.line;
    EXPECT_EQ(parsed.event.edges, c.edges) << c.line;
  }
  // The option --hidden reads its value by the same words.
  EXPECT_EQ(ParseHiddenMode("dash"), HiddenMode::Dash);
  // Words match whole and in exact case; anything else, the empty text included, gives nullopt
  // instead of a default.
  EXPECT_EQ(ParseHiddenMode("Dash"), std::nullopt);
  EXPECT_EQ(ParseEdgeMode("outline"), EdgeMode::Outline);
  EXPECT_EQ(ParseEdgeMode("outlines"), std::nullopt);
  EXPECT_EQ(ParseEdgeMode(""), std::nullopt);
}

// Each single space ends a field, so doubled or trailing spaces make empty fields. "tick  1" has
// one field too many, and "drag 5 " still lacks its second number. A tab is no separator, so it
// spoils the word "outline". A number's form is judged apart from its size: a long run of digits
// is out of range, not malformed.
TEST(ScriptLineTest, BadLinesSayWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"jump", "unknown word"},
      {"Tick", "unknown word"},
      {" tick", "unknown word"},
      {"keydown", "missing number"},
      {"keydown ", "missing number"},
      {"size 5", "missing number"},
      {"tick 1 2", "extra field"},
      {"tick 1 ", "extra field"},
      {"tick  1", "extra field"},
      {"button 1", "extra field"},
      {"keyup 1 2", "extra field"},
      {"tick -1", "malformed number"},
      {"tick +1", "malformed number"},
      {"tick 1.5", "malformed number"},
      {"keydown 0x57", "malformed number"},
      {"tick 0", "number out of range"},
      {"tick 1000001", "number out of range"},
      {"keydown 65536", "number out of range"},
      {"keydown 99999999999999999999999999", "number out of range"},
      {"size 0 10", "number out of range"},
      {"size 10 16385", "number out of range"},
      {"click", "missing label name"},
      {"click LabelQ 1", "unknown label name"},
      {"click labelx", "unknown label name"},
      {"labels", "missing on or off"},
      {"labels yes", "expected on or off"},
      {"labels on now", "extra field"},
      {"hidden", "missing show, remove or dash"},
      {"hidden ", "expected show, remove or dash"},
      {"hidden hide", "expected show, remove or dash"},
      {"hidden Remove", "expected show, remove or dash"},
      {"hidden remove now", "extra field"},
      {"hidden remove ", "extra field"},
      {"hidden  dash", "extra field"},
      {"Hidden show", "unknown word"},
      {"edges", "missing all, feature or outline"},
      {"edges some", "expected all, feature or outline"},
      {"edges 1", "expected all, feature or outline"},
      {"edges all all", "extra field"},
      {"edges outline\t", "expected all, feature or outline"},
      // Only the mouse words take a sign, and only a leading '-'.
      {"drag", "missing number"},
      {"drag 5", "missing number"},
      {"drag 5 ", "missing number"},
      {"drag 1 2 3", "extra field"},
      {"drag  1 2", "extra field"},
      {"drag - 2", "malformed number"},
      {"drag 1 -", "malformed number"},
      {"drag +1 2", "malformed number"},
      {"drag --1 2", "malformed number"},
      {"drag 1- 2", "malformed number"},
      {"drag 1.5 2", "malformed number"},
      {"drag 100001 0", "number out of range"},
      {"drag 0 -100001", "number out of range"},
      {"drag -99999999999999999999999 0", "number out of range"},
      {"orbit", "missing number"},
      {"orbit 5", "missing number"},
      {"orbit 1 2 3", "extra field"},
      {"orbit +1 2", "malformed number"},
      {"orbit 1.5 2", "malformed number"},
      {"orbit 100001 0", "number out of range"},
      {"orbit 0 -100001", "number out of range"},
      {"fit 1", "extra field"},
      {"fit ", "extra field"},
      {"Fit", "unknown word"},
      {"wheel", "missing number"},
      {"wheel 1 1", "extra field"},
      {"wheel -", "malformed number"},
      {"wheel +2", "malformed number"},
      {"wheel 0", "number out of range"},
      {"wheel -0", "number out of range"},
      {"wheel 1001", "number out of range"},
      {"wheel -1001", "number out of range"},
      {"keydown -87", "malformed number"},
      {"size -5 5", "malformed number"},
  };
  for (auto [line, reason] : cases) {
    const ScriptLine parsed = Read(line);
    EXPECT_EQ(parsed.status, ScriptLine::Status::Bad) << line;
    EXPECT_EQ(parsed.reason, reason) << line;
  }
}

TEST(ScriptLineTest, LongLinesAreReadWithoutSplittingThemUp) {
  // Millions of words: only as many as a line may have are looked at.
  const std::string spaces(5000000, ' ');
  const std::pair<std::string, const char*> bad[] = {
      {"tick" + spaces, "extra field"},        {"size 1 2" + spaces + "3", "extra field"},
      {"keydown 1" + spaces, "extra field"},   {"labels on" + spaces, "extra field"},
      {"hidden dash" + spaces, "extra field"}, {"edges all" + spaces, "extra field"},
      {"jump" + spaces + "x", "unknown word"},
  };
  for (const auto& [line, reason] : bad) {
    const ScriptLine parsed = ParseScriptLine(line);
    // Only the first ten characters are printed, or a failure would write out millions of spaces.
    EXPECT_EQ(parsed.status, ScriptLine::Status::Bad) << line.substr(0, 10);
    EXPECT_EQ(parsed.reason, reason) << line.substr(0, 10);
  }
  // A reply keeps all its spaces, and is the line's own text, not a copy.
  const std::string click = "click LabelX 1" + spaces + "2";
  const ScriptLine parsed = ParseScriptLine(click);
  ASSERT_EQ(parsed.status, ScriptLine::Status::Event);
  // The reply starts after "click" (5), a space, "LabelX" (6) and another space: 13 characters.
  // What remains is the "1", the 5,000,000 spaces and the "2", so 5,000,002 characters.
  EXPECT_EQ(parsed.event.reply.size(), click.size() - 13);
  // Equal addresses prove that the reply points into the line, so the line must outlive the event.
  EXPECT_EQ(parsed.event.reply.data(), click.data() + 13);
  EXPECT_EQ(ParseScriptLine(spaces).status, ScriptLine::Status::Skip);
}

// Both sides run from 1 to 16384, as for the script's size word, with a lower-case x and no sign
// or space between them.
TEST(SizeOptionTest, WidthByHeight) {
  // The extra parentheses keep the preprocessor from splitting the macro's argument at the commas
  // inside the pair.
  EXPECT_EQ(ParseSize("556x452"), (std::pair<int, int>{556, 452}));
  EXPECT_EQ(ParseSize("1x16384"), (std::pair<int, int>{1, 16384}));
  for (const char* bad :
       {"", "x", "556", "556x", "x452", "0x5", "5x0", "16385x1", "5X5", "-5x5", "5x5x5", "5 x5"}) {
    EXPECT_FALSE(ParseSize(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace wireview
