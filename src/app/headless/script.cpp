/*
 * Turns one line of a headless script into a ScriptLine: nothing to run, an event, or a bad line
 * with its reason. ParseScriptLine cuts the line at single spaces, picks the event's kind by the
 * first word, and lets Numbers or Choice check and store the remaining words; the few forms that
 * fit neither are checked in place. No state is kept between calls, and the words and a click's
 * reply are views into the caller's line.
 */
#include "app/headless/script.hpp"

#include "app/status_labels.hpp"
#include "math/numtext.hpp"
#include "support/thread_limits.hpp"

#include <array>

namespace wireview {
namespace {

ScriptLine Bad(std::string reason) {
  ScriptLine line;
  line.status = ScriptLine::Status::Bad;
  line.reason = std::move(reason);
  return line;
}

ScriptLine Event(ScriptEvent event) {
  ScriptLine line;
  line.status = ScriptLine::Status::Event;
  line.event = event;
  return line;
}

// A plain decimal number within [low, high] (ReadWholeNumber). An empty
// optional with `reason` set otherwise.
std::optional<long> ParseNumber(std::string_view word, long low, long high, std::string& reason) {
  const WholeNumberRead read = ReadWholeNumber(word, low, high);
  if (read.value) return read.value;
  switch (read.fault) {
    case WholeNumberFault::Missing: reason = "missing number"; break;
    case WholeNumberFault::Malformed: reason = "malformed number"; break;
    case WholeNumberFault::OutOfRange: reason = "number out of range"; break;
  }
  return std::nullopt;
}

// A decimal number with an optional leading '-', whose magnitude lies within
// [low, high]; the reasons are those of ParseNumber.
std::optional<long> ParseSignedNumber(std::string_view word, long low, long high, std::string& reason) {
  // The range applies to the digits after the sign: with 1 to 1000, "-3" is read as 3, passes, and
  // comes back as -3.
  const bool negative = !word.empty() && word.front() == '-';
  if (negative) {
    word.remove_prefix(1);
    if (word.empty()) {
      reason = "malformed number";
      return std::nullopt;
    }
  }
  const std::optional<long> magnitude = ParseNumber(word, low, high, reason);
  if (!magnitude) return std::nullopt;
  return negative ? -*magnitude : *magnitude;
}

// The words of a line: at most kMaxWords, the last one holding the rest of
// the line unsplit. No line may have more than kMaxWords - 1 fields, so a
// count of kMaxWords means "too many", and a line of any length costs the
// same few views.
constexpr std::size_t kMaxWords = 4;

// Views into the line that was split, valid only as long as it is. Indexing does not check against
// `count`; an unused slot within the array is an empty view.
struct Words {
  std::array<std::string_view, kMaxWords> word;
  std::size_t count = 0;

  std::size_t size() const { return count; }
  std::string_view operator[](std::size_t i) const { return word[i]; }
};

Words SplitWords(std::string_view line) {
  Words words;
  std::size_t start = 0;
  // Stops one slot short so that the rest has a place. "drag 3 -4" gives 3 words; "drag 3 -4 5 6"
  // gives 4, the last being "5 6". Two spaces in a row make an empty word between them, so "tick",
  // two spaces and "5" count as 3 words and are refused as an extra field.
  while (words.count + 1 < kMaxWords) {
    const std::size_t space = line.find(' ', start);
    if (space == std::string_view::npos) break;
    words.word[words.count++] = line.substr(start, space - start);
    start = space + 1;
  }
  // Runs for a line without spaces too, so there is at least one word and words[0] may be read
  // unchecked.
  words.word[words.count++] = line.substr(start);
  return words;
}

bool IsBlank(std::string_view line) {
  for (const char c : line) {
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

enum class Sign { None, Allowed };

// Reads the numbers of a line whose words after the first are all numbers;
// only drag, orbit and wheel numbers may carry a sign.
ScriptLine Numbers(const Words& words, std::size_t count, ScriptEvent event, long low, long high,
                   Sign sign = Sign::None) {
  if (words.size() < 1 + count) return Bad("missing number");
  if (words.size() > 1 + count) return Bad("extra field");
  std::string reason;
  // Room for two numbers, the largest `count` passed in; with one, event.second ends as 0.
  long values[2] = {0, 0};
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<long> value = sign == Sign::Allowed
                                          ? ParseSignedNumber(words[1 + i], low, high, reason)
                                          : ParseNumber(words[1 + i], low, high, reason);
    if (!value) return Bad(reason);
    values[i] = *value;
  }
  event.first = values[0];
  event.second = values[1];
  return Event(event);
}

// A word that names one of a few choices: `hidden remove`, `edges outline`.
// `choices` says them in the reasons ("show, remove or dash").
template <typename Parse>
ScriptLine Choice(const Words& words, ScriptEvent event, const char* choices, Parse parse) {
  // `parse` stores the choice in this function's copy of the event and returns whether it knew the
  // word. The reasons are built from `choices`, as in "expected show, remove or dash".
  if (words.size() < 2) return Bad(std::string("missing ") + choices);
  if (words.size() > 2) return Bad("extra field");
  if (!parse(event, words[1])) return Bad(std::string("expected ") + choices);
  return Event(event);
}

}  // namespace

std::optional<HiddenMode> ParseHiddenMode(std::string_view word) {
  if (word == "show") return HiddenMode::Show;
  if (word == "remove") return HiddenMode::Remove;
  if (word == "dash") return HiddenMode::Dash;
  return std::nullopt;
}

std::optional<EdgeMode> ParseEdgeMode(std::string_view word) {
  if (word == "all") return EdgeMode::All;
  if (word == "feature") return EdgeMode::Feature;
  if (word == "outline") return EdgeMode::Outline;
  return std::nullopt;
}

std::optional<std::pair<int, int>> ParseSize(std::string_view text) { return ParsePictureSize(text); }

std::optional<int> ParseThreads(std::string_view text) {
  std::string reason;
  const auto threads = ParseNumber(text, 1, kMaxThreads, reason);
  if (!threads) return std::nullopt;
  return static_cast<int>(*threads);
}

ScriptLine ParseScriptLine(std::string_view line) {
  // IsBlank must be asked first: it is true for an empty line, whose front() may not be read. A
  // '#' counts only as the very first character; after a leading space the first word is empty and
  // the line ends as an unknown word.
  if (IsBlank(line) || line.front() == '#') return ScriptLine{};

  const Words words = SplitWords(line);
  const std::string_view word = words[0];
  ScriptEvent event;

  if (word == "keydown" || word == "keyup") {
    event.kind = word == "keydown" ? ScriptEvent::Kind::KeyDown : ScriptEvent::Kind::KeyUp;
    return Numbers(words, 1, event, 0, kMaxKeyCode);
  }
  if (word == "tick") {
    event.kind = ScriptEvent::Kind::Tick;
    // A bare "tick" means one; a written count must be at least 1, so "tick 0" is bad.
    if (words.size() == 1) {
      event.first = 1;
      return Event(event);
    }
    return Numbers(words, 1, event, 1, kMaxTicks);
  }
  if (word == "button") {
    if (words.size() > 1) return Bad("extra field");
    event.kind = ScriptEvent::Kind::Button;
    return Event(event);
  }
  if (word == "size") {
    event.kind = ScriptEvent::Kind::Size;
    return Numbers(words, 2, event, 1, kMaxSide);
  }
  if (word == "labels") {
    if (words.size() < 2) return Bad("missing on or off");
    if (words.size() > 2) return Bad("extra field");
    if (words[1] != "on" && words[1] != "off") return Bad("expected on or off");
    event.kind = ScriptEvent::Kind::Labels;
    event.on = words[1] == "on";
    return Event(event);
  }
  if (word == "click") {
    // There is no upper limit on the words here, as the reply may contain spaces.
    if (words.size() < 2) return Bad("missing label name");
    event.kind = ScriptEvent::Kind::Click;
    const std::string_view name = words[1];
    const std::optional<StatusLabel> label = StatusLabelNamed(name);
    if (!label) return Bad("unknown label name");
    event.label = *label;
    // The reply is everything after the single space that follows the name.
    const std::size_t name_end = word.size() + 1 + name.size();
    // A space after the name is what confirms the box. For a five-letter name, name_end is 5 + 1 +
    // 5 = 11: a line of 11 characters is a cancelled box, one of 12 confirms with an empty reply
    // (substr at the very end is allowed), and a longer one keeps any further spaces in the reply.
    if (name_end < line.size()) {
      event.confirmed = true;
      event.reply = line.substr(name_end + 1);
    }
    return Event(event);
  }
  if (word == "drag") {
    event.kind = ScriptEvent::Kind::Drag;
    return Numbers(words, 2, event, 0, kMaxDrag, Sign::Allowed);
  }
  if (word == "orbit") {
    event.kind = ScriptEvent::Kind::Orbit;
    return Numbers(words, 2, event, 0, kMaxDrag, Sign::Allowed);
  }
  if (word == "fit") {
    if (words.size() > 1) return Bad("extra field");
    event.kind = ScriptEvent::Kind::Fit;
    return Event(event);
  }
  if (word == "wheel") {
    event.kind = ScriptEvent::Kind::Wheel;
    // The low bound of 1 is on the magnitude, so 0 is refused while -1000 to -1 and 1 to 1000
    // pass; drag and orbit do allow 0.
    return Numbers(words, 1, event, 1, kMaxWheel, Sign::Allowed);
  }
  if (word == "hidden") {
    event.kind = ScriptEvent::Kind::Hidden;
    return Choice(words, event, "show, remove or dash", [](ScriptEvent& e, std::string_view choice) {
      const std::optional<HiddenMode> mode = ParseHiddenMode(choice);
      if (mode) e.hidden = *mode;
      return mode.has_value();
    });
  }
  if (word == "edges") {
    event.kind = ScriptEvent::Kind::Edges;
    return Choice(words, event, "all, feature or outline", [](ScriptEvent& e, std::string_view choice) {
      const std::optional<EdgeMode> mode = ParseEdgeMode(choice);
      if (mode) e.edges = *mode;
      return mode.has_value();
    });
  }
  if (word == "view") {
    event.kind = ScriptEvent::Kind::View;
    return Choice(words, event, "front, back, left, right, top, bottom or iso",
                  [](ScriptEvent& e, std::string_view choice) {
                    const std::optional<StandardView> view = ViewOfWord(choice);
                    if (view) e.view = *view;
                    return view.has_value();
                  });
  }
  return Bad("unknown word");
}

}  // namespace wireview
