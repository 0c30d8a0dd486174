/*
 * Plays scripted key events, box openings and ticks to KeyRouting and compares a text log of the
 * outcome with the expected one. Each table row is a list of steps: Run turns a step into calls on
 * the routing, Stroke builds the key event, and Log writes down what came back. The steps of a row
 * share one routing object, so later ones depend on the keys, boxes and ticks the earlier ones
 * left behind. Boxes are reported to the routing, while a tick is something it has to ask about
 * through a callback.
 */
#include "app/key_routing.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "camera/key_codes.hpp"

namespace wireview {
namespace {

// One step of a case: a key event, a box opening or closing, or a tick (the
// viewer held by something the routing is not told of) starting or ending.
struct Step {
  // Run has one branch for each kind; a new kind needs its own there, or its steps would do
  // nothing.
  enum class Kind { Press, Release, BoxOpens, BoxCloses, TickStarts, TickEnds };
  Kind kind = Kind::Press;
  // Stays 0 for boxes and ticks. On a press or release, 0 stands for a key that has no code.
  int code = 0;
  KeyWindow window = KeyWindow::Main;
  bool repeat = false;
  bool ctrl = false;
  // The physical key, when it is not the code's own (see the fixture).
  std::optional<int> key_of;
  // When false, Stroke sends scan code 0, which leaves the toolkit's number to tell keys apart.
  bool scan_code = true;

  // The modifiers return changed copies, so they can be chained in any order, as in
  // Press(kW).InBox().Repeat().
  Step Repeat() const {
    return With([](Step& s) { s.repeat = true; });
  }
  Step Ctrl() const {
    return With([](Step& s) { s.ctrl = true; });
  }
  Step In(KeyWindow w) const {
    return With([w](Step& s) { s.window = w; });
  }
  Step InBox() const { return In(KeyWindow::Other); }
  // The key that was pressed as `pressed_as`, reported now as this step's
  // code.
  Step OnKeyOf(int pressed_as) const {
    // Changes the physical key alone and leaves the code as it is. Release(0).OnKeyOf(kComma) is
    // thus an event with no code from the key that went down as a comma.
    return With([pressed_as](Step& s) { s.key_of = pressed_as; });
  }
  Step NoScanCode() const {
    return With([](Step& s) { s.scan_code = false; });
  }

 private:
  template <typename Change>
  Step With(Change change) const {
    // Works on a copy, so the step it is called on keeps its values.
    Step s = *this;
    change(s);
    return s;
  }
};

Step MakeStep(Step::Kind kind, int code = 0) {
  Step step;
  step.kind = kind;
  step.code = code;
  return step;
}
Step Press(int code) { return MakeStep(Step::Kind::Press, code); }
Step Release(int code) { return MakeStep(Step::Kind::Release, code); }
// These constants must stay above kCases, which copies them during its own initialisation; objects
// in one source file are initialised in the order of their definitions.
const Step kBoxOpens = MakeStep(Step::Kind::BoxOpens);
const Step kBoxCloses = MakeStep(Step::Kind::BoxCloses);
const Step kTickStarts = MakeStep(Step::Kind::TickStarts);
const Step kTickEnds = MakeStep(Step::Kind::TickEnds);

struct RoutingCase {
  const char* name;
  std::vector<Step> steps;
  // What reached the viewer ("down N", "up N"), what was swallowed before the
  // box or the focused control could see it, which command ran ("cancel
  // load"), with the boxes and ticks in between.
  std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name for a parameter
// instead of its raw bytes.
void PrintTo(const RoutingCase& c, std::ostream* out) { *out << c.name; }

// There is no default branch, so a compiler that warns about unhandled enumerators can point out a
// new command. Until it gets a name here, it would be logged as "?".
std::string CommandName(WindowCommand command) {
  switch (command) {
    case WindowCommand::None: return "none";
    case WindowCommand::FitToView: return "fit";
    case WindowCommand::Quit: return "quit";
    case WindowCommand::NextFile: return "next file";
    case WindowCommand::PreviousFile: return "previous file";
    case WindowCommand::Help: return "help";
    case WindowCommand::Info: return "info";
    case WindowCommand::HiddenLines: return "hidden lines";
    case WindowCommand::ViewFront: return "front";
    case WindowCommand::ViewBack: return "back";
    case WindowCommand::ViewRight: return "right";
    case WindowCommand::ViewLeft: return "left";
    case WindowCommand::ViewTop: return "top";
    case WindowCommand::ViewBottom: return "bottom";
    case WindowCommand::ViewIso: return "iso";
    case WindowCommand::OpenScene: return "open";
    case WindowCommand::SavePicture: return "save picture";
    case WindowCommand::CancelLoad: return "cancel load";
  }
  return "?";
}

class KeyRoutingTest : public ::testing::TestWithParam<RoutingCase> {
 protected:
  // The fixture's keyboard: a key's scan code is its code plus 8, and the
  // toolkit's number for it is its code plus 0x100.
  static KeyStroke Stroke(const Step& step) {
    // Both key numbers derive from the physical key, not from the code. For
    // Release(0).OnKeyOf(kComma) the key is 188, so the scan code is 196 and the toolkit's number
    // 444, the same as for the press, while the code is 0.
    const int key = step.key_of.value_or(step.code);
    KeyStroke stroke;
    stroke.code = step.code;
    // The offset of 8 keeps a real scan code apart from 0, the value for none, even for a key
    // whose code is 0.
    stroke.scan_code = step.scan_code ? static_cast<std::uint32_t>(key + 8) : 0;
    stroke.toolkit_key = 0x100 + key;
    stroke.repeat = step.repeat;
    stroke.ctrl = step.ctrl;
    return stroke;
  }

  // The order of these checks sets the order of lines within one event, so expected lists must
  // follow it: swallowed, cancel load, command, down, up. Escape gives "cancel load" before "down
  // 27". A route with nothing set adds no line, which is why ignored events leave no trace in a
  // row.
  void Log(const KeyRoute& route) {
    if (route.swallowed) log_.push_back("swallowed");
    if (route.cancel_load) log_.push_back("cancel load");
    if (route.command != WindowCommand::None) log_.push_back("command " + CommandName(route.command));
    if (route.viewer_down != 0) log_.push_back("down " + std::to_string(route.viewer_down));
    if (route.viewer_up != 0) log_.push_back("up " + std::to_string(route.viewer_up));
  }
  // Releases that were held back are written just like immediate ones. Only their place after "box
  // closes" or "tick ends" shows that they waited.
  void Log(const std::vector<int>& releases) {
    for (const int code : releases) log_.push_back("up " + std::to_string(code));
  }

  void Run(const Step& step) {
    switch (step.kind) {
      case Step::Kind::Press: Log(routing_.Press(Stroke(step), step.window)); break;
      case Step::Kind::Release: Log(routing_.Release(Stroke(step), step.window)); break;
      case Step::Kind::BoxOpens:
        log_.push_back("box opens");
        routing_.BoxOpened();
        break;
      case Step::Kind::BoxCloses:
        // The marker is logged before the call, so releases handed on by the closing box appear
        // after it.
        log_.push_back("box closes");
        Log(routing_.BoxClosed());
        break;
      case Step::Kind::TickStarts:
        log_.push_back("tick starts");
        // Only the flag changes here; the routing gets no call and finds out when it next asks.
        ticking_ = true;
        break;
      case Step::Kind::TickEnds:
        log_.push_back("tick ends");
        // The flag has to drop before ReleasesDue is called. With it still set, the routing would
        // take the tick to be running and hold the releases back.
        ticking_ = false;
        Log(routing_.ReleasesDue());
        break;
    }
  }

  bool ticking_ = false;
  // The callback reads the fixture's own flag through this. GoogleTest builds a new fixture for
  // each row, so no held key or open box carries over.
  KeyRouting routing_{[this] { return ticking_; }};
  std::vector<std::string> log_;
};

TEST_P(KeyRoutingTest, FollowsTheRule) {
  // The log is compared once, after the last step and as a whole, so an extra line fails a row
  // just as a missing one does.
  for (const Step& step : GetParam().steps) Run(step);
  EXPECT_EQ(log_, GetParam().expected);
}

using key::kA;
using key::kComma;
using key::kD;
using key::kEnter;
using key::kEscape;
using key::kS;
using key::kW;
// Letter codes are consecutive: kA is 65, so this is 88, the number in "up 88" below.
constexpr int kX = key::kA + 23;
constexpr KeyWindow kMenu = KeyWindow::ContextMenu;

// An "up" need not follow a "down": Ctrl+Q is swallowed as a command, yet its release gives "up
// 81", and a key typed in a box gives "up 88" once the box closes. Waiting releases keep the order
// of release, not of press: with D pressed before A but A let go first, the log ends "up 65", "up
// 68". They are handed on only when no box is open and no tick runs, whichever of the two ends
// last.
const RoutingCase kCases[] = {
    // --- the viewer's window, nothing open ----------------------------------
    {"APressAndItsReleaseReachTheViewer", {Press(kW), Release(kW)}, {"down 87", "up 87"}},
    {"EveryRepeatIsAKeyDown",
     {Press(kEnter), Press(kEnter).Repeat(), Press(kEnter).Repeat()},
     {"down 13", "down 13", "down 13"}},
    {"ARepeatedReleaseLetsGoOfNothing",
     {Press(kW), Release(kW).Repeat(), Press(kW).Repeat(), Release(kW)},
     {"down 87", "down 87", "up 87"}},
    {"AKeyWithoutACodeReachesNothing", {Press(0), Release(0)}, {}},
    {"APressInAnotherWindowIsNotTheViewers", {Press(kW).InBox(), Press(kS).In(kMenu)}, {}},
    {"AReleaseInAnotherWindowIsNotTheViewers", {Press(kD), Release(kD).InBox()}, {"down 68"}},
    {"AReleaseInTheContextMenuLetsGo", {Press(kD), Release(kD).In(kMenu)}, {"down 68", "up 68"}},

    // --- Ctrl and Escape ----------------------------------------------------
    // Ctrl+W is the window's Quit, never the camera's W.
    {"AKeyWithCtrlIsNoCameraKey",
     {Press(kW).Ctrl(), Press(kEnter).Ctrl(), Press(kD).Ctrl()},
     {"swallowed", "command quit"}},
    {"AKeyHeldBeforeCtrlIsStillLetGo",
     {Press(kW), Press(key::kControl).Ctrl(), Press(kW).Ctrl().Repeat(), Release(kW).Ctrl()},
     {"down 87", "up 87"}},
    {"EscapeCancelsTheLoadAndReachesTheViewer", {Press(kEscape)}, {"cancel load", "down 27"}},
    {"EscapeWithCtrlStillCancelsTheLoad", {Press(kEscape).Ctrl()}, {"cancel load"}},
    {"EscapeInABoxIsTheBoxs", {kBoxOpens, Press(kEscape).InBox(), Press(kEscape)}, {"box opens"}},

    // --- the window's commands ---------------------------------------------
    {"TheCommandKeysGiveTheirCommandsAndNeverReachTheViewer",
     {Press(key::kHome), Release(key::kHome), Press(key::kPageDown), Release(key::kPageDown),
      Press(key::kPageUp), Release(key::kPageUp), Press(key::kF1), Release(key::kF1), Press(key::kI),
      Release(key::kI), Press(key::kH), Release(key::kH)},
     {"swallowed", "command fit", "swallowed", "command next file", "swallowed", "command previous file",
      "swallowed", "command help", "swallowed", "command info", "swallowed", "command hidden lines"}},
    {"CtrlQAndCtrlWQuit",
     {Press(key::kQ).Ctrl(), Release(key::kQ).Ctrl(), Press(kW).Ctrl()},
     {"swallowed", "command quit", "up 81", "swallowed", "command quit"}},
    {"ACommandsRepeatsGiveNothing",
     {Press(key::kPageDown), Press(key::kPageDown).Repeat(), Press(key::kHome).Repeat(), Press(key::kH),
      Press(key::kH).Repeat()},
     {"swallowed", "command next file", "swallowed", "swallowed", "swallowed", "command hidden lines",
      "swallowed"}},
    {"WithCtrlOrInABoxTheCommandKeysAreNotCommands",
     {Press(key::kHome).Ctrl(), Press(key::kI).Ctrl(), Press(key::kH).Ctrl(), kBoxOpens,
      Press(key::kPageDown).InBox(), Press(key::kF1), Release(key::kF1).InBox(), kBoxCloses, kTickStarts,
      Press(key::kHome), kTickEnds},
     {"box opens", "box closes", "tick starts", "tick ends"}},
    // The views on the digits: 1, 3 and 7, with Ctrl the opposite side, and
    // 5; the other digits stay the viewer's keys, which it ignores.
    {"TheDigitsOfTheViewsGiveThemAndNeverReachTheViewer",
     {Press(key::kDigit0 + 1), Release(key::kDigit0 + 1), Press(key::kDigit0 + 1).Ctrl(),
      Release(key::kDigit0 + 1).Ctrl(), Press(key::kDigit0 + 3), Press(key::kDigit0 + 3).Ctrl(),
      Press(key::kDigit0 + 7), Press(key::kDigit0 + 7).Ctrl(), Press(key::kDigit0 + 5),
      Press(key::kDigit0 + 5).Ctrl(), Press(key::kDigit0 + 2), Release(key::kDigit0 + 2),
      Press(key::kDigit0 + 7).Repeat()},
     {"swallowed", "command front", "swallowed", "command back", "swallowed", "command right", "swallowed",
      "command left", "swallowed", "command top", "swallowed", "command bottom", "swallowed", "command iso",
      "down 50", "up 50", "swallowed"}},
    {"TheQKeyAloneIsNoCommand", {Press(key::kQ), Release(key::kQ)}, {"down 81", "up 81"}},
    {"EscapeStaysAsItWas", {Press(kEscape), Release(kEscape)}, {"cancel load", "down 27", "up 27"}},

    // --- a key released as another ------------------------------------------
    {"AKeyIsLetGoAsTheKeyItWasPressedAs",
     {Press(kComma), Release(0).OnKeyOf(kComma)},
     {"down 188", "up 188"}},
    {"WithoutAScanCodeAReleaseIsItsOwnKey",
     {Press(kComma).NoScanCode(), Release(0).OnKeyOf(kComma).NoScanCode(), Release(kComma).NoScanCode()},
     {"down 188", "up 188"}},

    // --- boxes ---------------------------------------------------------------
    {"APressWhileABoxIsOpenIsTheBoxs",
     {kBoxOpens, Press(kW).InBox(), Press(kS), kBoxCloses},
     {"box opens", "box closes"}},
    {"AReleaseWhileABoxIsOpenWaitsUntilItCloses",
     {Press(kD), kBoxOpens, Release(kD).InBox(), kBoxCloses},
     {"down 68", "box opens", "box closes", "up 68"}},
    {"ReleasesWaitForTheLastBoxAndKeepTheirOrder",
     {Press(kD), Press(kA), kBoxOpens, kBoxOpens, Release(kA).InBox(), kBoxCloses, Release(kD).InBox(),
      kBoxCloses},
     {"down 68", "down 65", "box opens", "box opens", "box closes", "box closes", "up 65", "up 68"}},
    {"TheRepeatsOfAKeyHeldWhenTheBoxOpenedReachNothing",
     {Press(kW), kBoxOpens, Press(kW).InBox().Repeat(), Press(kW).Repeat(), Release(kW).InBox(), kBoxCloses},
     {"down 87", "box opens", "swallowed", "swallowed", "box closes", "up 87"}},
    {"AKeyPressedInTheBoxTypesRepeatsAndAll",
     {kBoxOpens, Press(kX).InBox(), Press(kX).InBox().Repeat(), Release(kX).InBox(), kBoxCloses},
     {"box opens", "box closes", "up 88"}},
    {"AHeldKeyLetGoAndPressedAgainInTheBoxTypes",
     {Press(kW), kBoxOpens, Release(kW).InBox(), Press(kW).InBox(), Press(kW).InBox().Repeat(), kBoxCloses},
     {"down 87", "box opens", "box closes", "up 87"}},
    {"TheKeysHeldWhenTheFirstBoxOpenedAreTheOnesThatCount",
     {Press(kW), kBoxOpens, Press(kS).InBox(), kBoxOpens, Press(kS).InBox().Repeat(),
      Press(kW).InBox().Repeat(), kBoxCloses, kBoxCloses},
     {"down 87", "box opens", "box opens", "swallowed", "box closes", "box closes"}},
    {"OnceTheBoxHasClosedTheRepeatsReachTheViewerAgain",
     {Press(kW), kBoxOpens, kBoxCloses, Press(kW).Repeat()},
     {"down 87", "box opens", "box closes", "down 87"}},
    {"WithoutAScanCodeTheToolkitsKeyTellsKeysApart",
     {Press(kW).NoScanCode(), kBoxOpens, Press(kW).InBox().Repeat().NoScanCode(),
      Press(kS).InBox().Repeat().NoScanCode()},
     {"down 87", "box opens", "swallowed"}},

    // --- ticks -------------------------------------------------------------
    {"APressDuringATickIsLost", {kTickStarts, Press(kS), kTickEnds}, {"tick starts", "tick ends"}},
    {"AReleaseDuringATickWaitsForItsEnd",
     {Press(kW), kTickStarts, Release(kW), kTickEnds},
     {"down 87", "tick starts", "tick ends", "up 87"}},
    {"ABoxClosedDuringATickHandsNothingOn",
     {Press(kW), kTickStarts, kBoxOpens, Release(kW).InBox(), kBoxCloses, kTickEnds},
     {"down 87", "tick starts", "box opens", "box closes", "tick ends", "up 87"}},
    {"ATickEndingUnderAnOpenBoxHandsNothingOn",
     {Press(kW), kBoxOpens, kTickStarts, Release(kW).InBox(), kTickEnds, kBoxCloses},
     {"down 87", "box opens", "tick starts", "tick ends", "box closes", "up 87"}},
};

// The row names become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Rules, KeyRoutingTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RoutingCase>& param) { return param.param.name; });

TEST(KeyRoutingBoxesTest, NestedBoxesAreCounted) {
  // Built without a callback, as this test has no ticks.
  KeyRouting routing;
  EXPECT_EQ(routing.BoxesOpen(), 0);
  routing.BoxOpened();
  routing.BoxOpened();
  EXPECT_EQ(routing.BoxesOpen(), 2);
  // No key was pressed or released, so neither closing has anything to hand on. The inner one only
  // lowers the count, and the outer one brings it back to 0.
  EXPECT_TRUE(routing.BoxClosed().empty());
  EXPECT_EQ(routing.BoxesOpen(), 1);
  EXPECT_TRUE(routing.BoxClosed().empty());
  EXPECT_EQ(routing.BoxesOpen(), 0);
}

}  // namespace
}  // namespace wireview
