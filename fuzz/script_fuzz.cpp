// The headless script reader over arbitrary bytes, read into lines by the
// script's line rules as the runner reads them. Each line is also classified here, independently,
// by the script's rules; the reader must agree on whether the line is
// skipped, an event or bad, and on every field of an event. Every bad line
// carries a reason, and every number of an event lies in its range. The same
// lines go through the --size reader.

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/headless/script.hpp"
#include "fuzz_check.hpp"

namespace {

using wireview::ScriptEvent;
using wireview::ScriptLine;
using wireview::StatusLabel;

// Digits only, at least one; the value saturated far above every range used.
std::optional<unsigned long long> Decimal(std::string_view word) {
  // Words gives an empty word for each extra blank, so "tick " arrives here with an empty count
  // and is refused instead of being read as 0.
  if (word.empty()) return std::nullopt;
  unsigned long long value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    // Once the value passes 1,000,000,000 it stays where it is, so it never exceeds 10,000,000,009
    // and cannot wrap round into a valid range. The loop still runs to the end, because a later
    // character that is not a digit must refuse the word. Leading zeros do no harm: "007" is 7.
    value = value > 1000000000ULL ? value : value * 10 + static_cast<unsigned long long>(c - '0');
  }
  return value;
}

// Both ends are included. A word that is no number and a number out of range give the same empty
// result, since either makes the line bad.
std::optional<unsigned long long> InRange(std::string_view word, unsigned long long low,
                                          unsigned long long high) {
  const auto value = Decimal(word);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

// An optional leading '-' and a magnitude within [low, high].
std::optional<long long> SignedInRange(std::string_view word, unsigned long long low,
                                       unsigned long long high) {
  // Only one '-' is taken off: "--5" and "+5" then fail in Decimal on the sign left over, and a
  // lone "-" fails as an empty word.
  const bool negative = word.substr(0, 1) == "-";
  // The range applies to the magnitude, so a low of 1 refuses both "0" and "-0", while a low of 0
  // reads "-0" as 0.
  const auto magnitude = InRange(negative ? word.substr(1) : word, low, high);
  if (!magnitude) return std::nullopt;
  const auto value = static_cast<long long>(*magnitude);
  return negative ? -value : value;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  // Running one step past the last character lets the same branch push the final word, so the
  // result has at least one word and w[0] in Classify exists. Only a space separates: "a  b" gives
  // "a", "" and "b", and a tab stays inside its word. The words are views into `line` and must not
  // outlive it.
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == ' ') {
      words.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  return words;
}

std::optional<StatusLabel> LabelNamed(std::string_view name) {
  const StatusLabel all[] = {StatusLabel::LabelX,  StatusLabel::LabelY,  StatusLabel::LabelZ,
                             StatusLabel::LabelRo, StatusLabel::LabelEl, StatusLabel::LabelFOV};
  for (const StatusLabel label : all) {
    if (name == wireview::StatusLabelName(label)) return label;
  }
  return std::nullopt;
}

// The view a whole `view V` line names, spelled out here on its own.
std::optional<wireview::StandardView> ViewNamed(std::string_view line) {
  using wireview::StandardView;
  const std::pair<const char*, StandardView> views[] = {
      {"view front", StandardView::Front}, {"view back", StandardView::Back},
      {"view left", StandardView::Left},   {"view right", StandardView::Right},
      {"view top", StandardView::Top},     {"view bottom", StandardView::Bottom},
      {"view iso", StandardView::Iso}};
  // The whole line is compared, so a doubled or trailing blank matches no view.
  for (const auto& [text, view] : views) {
    if (line == text) return view;
  }
  return std::nullopt;
}

// What the line must be read as.
struct Expected {
  // Bad until a rule matches, so a line no branch of Classify knows needs no handling of its own.
  ScriptLine::Status status = ScriptLine::Status::Bad;
  ScriptEvent event;
};

Expected Classify(std::string_view line) {
  Expected out;
  // The blank test must come first, as it keeps line[0] from being read on an empty line. A '#'
  // counts only in the first column: " # note" starts with an empty word and is bad.
  if (line.find_first_not_of(" \t") == std::string_view::npos || line[0] == '#') {
    out.status = ScriptLine::Status::Skip;
    return out;
  }
  const std::vector<std::string_view> w = Words(line);
  ScriptEvent& e = out.event;
  bool good = false;
  // The word count is part of each match. A known word with too few or too many arguments falls
  // through the later branches and stays bad. A kind set before its numbers turn out wrong does
  // not matter, because CheckLine compares fields only for events.
  if ((w[0] == "keydown" || w[0] == "keyup") && w.size() == 2) {
    e.kind = w[0] == "keydown" ? ScriptEvent::Kind::KeyDown : ScriptEvent::Kind::KeyUp;
    if (const auto code = InRange(w[1], 0, 65535)) {
      e.first = static_cast<long>(*code);
      good = true;
    }
  } else if (w[0] == "tick" && w.size() <= 2) {
    e.kind = ScriptEvent::Kind::Tick;
    e.first = 1;
    // "tick" alone is one tick and "tick 5" is five; "tick 0" is bad, not an event that does
    // nothing.
    good = w.size() == 1;
    if (w.size() == 2) {
      if (const auto count = InRange(w[1], 1, 1000000)) {
        e.first = static_cast<long>(*count);
        good = true;
      }
    }
  } else if (line == "button") {
    e.kind = ScriptEvent::Kind::Button;
    good = true;
  } else if (line == "fit") {
    e.kind = ScriptEvent::Kind::Fit;
    good = true;
  } else if (w[0] == "size" && w.size() == 3) {
    e.kind = ScriptEvent::Kind::Size;
    const auto width = InRange(w[1], 1, 16384);
    const auto height = InRange(w[2], 1, 16384);
    if (width && height) {
      e.first = static_cast<long>(*width);
      e.second = static_cast<long>(*height);
      good = true;
    }
  } else if ((w[0] == "drag" || w[0] == "orbit") && w.size() == 3) {
    e.kind = w[0] == "drag" ? ScriptEvent::Kind::Drag : ScriptEvent::Kind::Orbit;
    const auto right = SignedInRange(w[1], 0, 100000);
    const auto down = SignedInRange(w[2], 0, 100000);
    if (right && down) {
      e.first = static_cast<long>(*right);
      e.second = static_cast<long>(*down);
      good = true;
    }
  } else if (w[0] == "wheel" && w.size() == 2) {
    e.kind = ScriptEvent::Kind::Wheel;
    if (const auto notches = SignedInRange(w[1], 1, 1000)) {
      e.first = static_cast<long>(*notches);
      good = true;
    }
  } else if (line == "labels on" || line == "labels off") {
    e.kind = ScriptEvent::Kind::Labels;
    e.on = line == "labels on";
    good = true;
  } else if (line == "hidden show" || line == "hidden remove" || line == "hidden dash") {
    e.kind = ScriptEvent::Kind::Hidden;
    e.hidden = line == "hidden show"     ? wireview::HiddenMode::Show
               : line == "hidden remove" ? wireview::HiddenMode::Remove
                                         : wireview::HiddenMode::Dash;
    good = true;
  } else if (line == "edges all" || line == "edges feature" || line == "edges outline") {
    e.kind = ScriptEvent::Kind::Edges;
    e.edges = line == "edges all"       ? wireview::EdgeMode::All
              : line == "edges feature" ? wireview::EdgeMode::Feature
                                        : wireview::EdgeMode::Outline;
    good = true;
  } else if (const auto view = ViewNamed(line)) {
    e.kind = ScriptEvent::Kind::View;
    e.view = *view;
    good = true;
  } else if (w[0] == "click" && w.size() >= 2) {
    if (const auto label = LabelNamed(w[1])) {
      e.kind = ScriptEvent::Kind::Click;
      e.label = *label;
      // "click NAME" is a cancelled box; anything after "click NAME " is the
      // typed text, spaces included, and may be empty.
      const std::size_t name_end = 6 + w[1].size();
      // The 6 is the length of "click ". For a four-letter name name_end is 10: a line of 10
      // characters is a cancelled box, one of 11 is confirmed with an empty reply, and "click NAME
      // 5" gives "5" from position 11.
      e.confirmed = line.size() > name_end;
      if (e.confirmed) e.reply = line.substr(name_end + 1);
      good = true;
    }
  }
  if (good) out.status = ScriptLine::Status::Event;
  return out;
}

void CheckLine(std::string_view line) {
  const ScriptLine got = wireview::ParseScriptLine(line);
  const Expected want = Classify(line);
  // The status is settled first, since the fields of a line that is skipped or bad mean nothing
  // and are left uncompared.
  FUZZ_CHECK(got.status == want.status);
  if (got.status == ScriptLine::Status::Bad) FUZZ_CHECK(!got.reason.empty());
  if (got.status != ScriptLine::Status::Event) return;

  const ScriptEvent& e = got.event;
  FUZZ_CHECK(e.kind == want.event.kind);
  // Numbers are held both to the program's constants and to the value Classify read under its own
  // literal limits, so a changed range has to be changed in both places.
  switch (e.kind) {
    case ScriptEvent::Kind::KeyDown:
    case ScriptEvent::Kind::KeyUp:
      FUZZ_CHECK(e.first >= 0 && e.first <= wireview::kMaxKeyCode);
      FUZZ_CHECK(e.first == want.event.first);
      break;
    case ScriptEvent::Kind::Tick:
      FUZZ_CHECK(e.first >= 1 && e.first <= wireview::kMaxTicks);
      FUZZ_CHECK(e.first == want.event.first);
      break;
    case ScriptEvent::Kind::Size:
      FUZZ_CHECK(e.first >= 1 && e.first <= wireview::kMaxSide);
      FUZZ_CHECK(e.second >= 1 && e.second <= wireview::kMaxSide);
      FUZZ_CHECK(e.first == want.event.first && e.second == want.event.second);
      break;
    case ScriptEvent::Kind::Drag:
    case ScriptEvent::Kind::Orbit:
      FUZZ_CHECK(e.first >= -wireview::kMaxDrag && e.first <= wireview::kMaxDrag);
      FUZZ_CHECK(e.second >= -wireview::kMaxDrag && e.second <= wireview::kMaxDrag);
      FUZZ_CHECK(e.first == want.event.first && e.second == want.event.second);
      break;
    case ScriptEvent::Kind::Wheel:
      FUZZ_CHECK(e.first != 0 && e.first >= -wireview::kMaxWheel && e.first <= wireview::kMaxWheel);
      FUZZ_CHECK(e.first == want.event.first);
      break;
    case ScriptEvent::Kind::Labels: FUZZ_CHECK(e.on == want.event.on); break;
    case ScriptEvent::Kind::Hidden: FUZZ_CHECK(e.hidden == want.event.hidden); break;
    case ScriptEvent::Kind::Edges: FUZZ_CHECK(e.edges == want.event.edges); break;
    case ScriptEvent::Kind::View: FUZZ_CHECK(e.view == want.event.view); break;
    case ScriptEvent::Kind::Click:
      FUZZ_CHECK(e.label == want.event.label);
      FUZZ_CHECK(e.confirmed == want.event.confirmed);
      FUZZ_CHECK(e.reply == want.event.reply);
      break;
    // These two carry no fields to compare. With no default case, a compiler's switch warnings can
    // point out a kind added later.
    case ScriptEvent::Kind::Button:
    case ScriptEvent::Kind::Fit: break;
  }
}

// "WxH", each side 1 to 16384, nothing else.
void CheckSize(std::string_view text) {
  const auto got = wireview::ParseSize(text);
  const std::size_t x = text.find('x');
  std::optional<std::pair<int, int>> want;
  // Without this test, npos + 1 would wrap to 0 and the whole text would be taken as the height.
  // The split is at the first 'x', so in "1x2x3" the height is "2x3", which Decimal refuses.
  if (x != std::string_view::npos) {
    const auto width = InRange(text.substr(0, x), 1, 16384);
    const auto height = InRange(text.substr(x + 1), 1, 16384);
    if (width && height) want = std::pair<int, int>{static_cast<int>(*width), static_cast<int>(*height)};
  }
  FUZZ_CHECK(got == want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The lines as the run reads them, by the script's line rules.
  std::stringbuf in(std::string(reinterpret_cast<const char*>(data), size));
  wireview::LineReader reader(&in, wireview::kScriptLines);
  // Any result other than a line ends the run, so input after that point is not checked.
  for (std::string line; reader.Next(line) == wireview::LineReader::Result::Line;) {
    CheckLine(line);
    // Sizes are tried on every line, whatever the script made of it: "640x480" is a bad script
    // line but a good size.
    CheckSize(line);
  }
  return 0;
}
