#pragma once

#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "app/surface.hpp"
#include "camera/standard_view.hpp"
#include "io/line_reader.hpp"
#include "scene/drawing_style.hpp"
#include "scene/fit.hpp"

namespace wireview {

// One event of a headless script.
struct ScriptEvent {
  enum class Kind {
    KeyDown,
    KeyUp,
    Tick,
    Button,
    Click,
    Labels,
    Size,
    Drag,
    Wheel,
    Orbit,
    Fit,
    Hidden,
    Edges,
    View
  };
  Kind kind = Kind::Tick;
  long first = 0;   // key code, tick count, width, drag or orbit right, wheel notches
  long second = 0;  // height, drag or orbit down
  StatusLabel label = StatusLabel::LabelX;
  bool confirmed = false;                   // click: a reply was typed (else the box is cancelled)
  std::string_view reply;                   // click: the typed text, a part of the line read
  bool on = false;                          // labels on / off
  HiddenMode hidden = HiddenMode::Show;     // hidden show / remove / dash
  EdgeMode edges = EdgeMode::All;           // edges all / feature / outline
  StandardView view = StandardView::Front;  // view front / back / ... / iso
};

// What a script line is: nothing to run (blank or a comment), an event, or a
// bad line with the reason.
struct ScriptLine {
  enum class Status { Skip, Event, Bad };
  Status status = Status::Skip;
  ScriptEvent event;
  std::string reason;
};

// How a script's lines are read: of any length (a reply may be long), and
// with a carriage return before the newline dropped, as a script written
// with CRLF line ends has it.
inline constexpr LineRules kScriptLines{std::numeric_limits<std::size_t>::max(), true};

// Reads one line as kScriptLines gives it. The event's reply is a part of
// `line`, valid as long as the line is.
ScriptLine ParseScriptLine(std::string_view line);

// Reads "WxH" with each side 1 to 16384.
std::optional<std::pair<int, int>> ParseSize(std::string_view text);

// The hidden-line modes by their words, show, remove and dash, as the
// script's `hidden` and the option --hidden spell them.
std::optional<HiddenMode> ParseHiddenMode(std::string_view word);

// The edge modes by their words, all, feature and outline, as the script's
// `edges` spells them.
std::optional<EdgeMode> ParseEdgeMode(std::string_view word);

// Reads a thread count, 1 to 256, in plain decimal digits.
std::optional<int> ParseThreads(std::string_view text);

inline constexpr long kMaxSide = kMaxPictureSide;
inline constexpr long kMaxTicks = 1000000;
inline constexpr long kMaxKeyCode = 65535;
// The largest magnitude of a drag's pixels and of a wheel's notches.
inline constexpr long kMaxDrag = 100000;
inline constexpr long kMaxWheel = 1000;

}  // namespace wireview
