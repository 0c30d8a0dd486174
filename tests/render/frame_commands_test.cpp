// The blocks of frame commands: lines at any float ends and dashed lines
// are kept bit for bit and replayed as the calls they were, in order among
// the commands of whole positions.
#include "render/frame_commands.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "render/canvas.hpp"

namespace wireview {
namespace {

// Every call as its kind and the bits of its numbers.
class BitsCanvas final : public Canvas {
 public:
  void Clear() override { calls.push_back({"clear"}); }
  void SetDrawWidth(std::int16_t width) override { calls.push_back({"width", Bits(width)}); }
  void PlotPoint(float x, float y, Colour colour) override {
    calls.push_back({"point", Bits(x), Bits(y), static_cast<std::uint32_t>(colour)});
  }
  void DrawLine(float x1, float y1, float x2, float y2, Colour colour) override {
    calls.push_back({"line", Bits(x1), Bits(y1), Bits(x2), Bits(y2), static_cast<std::uint32_t>(colour)});
  }
  void DrawDashedLine(float x1, float y1, float x2, float y2, Colour colour, float phase) override {
    calls.push_back(
        {"dash", Bits(x1), Bits(y1), Bits(x2), Bits(y2), static_cast<std::uint32_t>(colour), Bits(phase)});
  }
  // The text joins the kind because a Call has room only for numbers, so a wrong text still makes
  // two calls unequal.
  void PrintLine(std::string_view text) override { calls.push_back({"print " + std::string(text)}); }
  AreaBounds Bounds() const override { return AreaBounds{}; }

  struct Call {
    std::string kind;
    // Numbers a call does not have stay 0 on both sides, so calls of any length compare by the
    // same rule.
    std::uint32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    // Comparing bits rather than floats keeps 0 and -0 apart and lets a NaN equal itself when its
    // payload survived.
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;

 private:
  static std::uint32_t Bits(float v) { return std::bit_cast<std::uint32_t>(v); }
  // Going through 16 unsigned bits avoids sign extension: -1 is kept as 0xFFFF, not 0xFFFFFFFF.
  static std::uint32_t Bits(std::int16_t v) { return static_cast<std::uint16_t>(v); }
};

TEST(FrameCommandsTest, LinesAtAnyEndsAreReplayedBitForBit) {
  const float nan = std::bit_cast<float>(0x7FC01234U);  // a NaN with a payload
  const float values[] = {
      0.0F,     -0.0F,    1.0F,      -1.0F,  0.5F,   -32768.0F, 32767.0F,
      32768.0F, 32767.5F, -32769.0F, 1e-45F, -1e30F, nan,       std::numeric_limits<float>::infinity(),
      123.456F};
  FrameBlock block;
  BitsCanvas expected;
  block.commands.push_back(FrameCommand::Make(FrameCommand::Kind::Width, 0, 1));
  expected.SetDrawWidth(1);
  std::size_t whole_lines = 0;
  for (const float a : values) {
    for (const float b : values) {
      // Both counts below are taken from here, so the second one covers the line and the dashed
      // line together.
      const std::size_t before = block.commands.size();
      AppendLine(block, a, 2, b, -3, kMaxColour);
      expected.DrawLine(a, 2, b, -3, kMaxColour);
      // The short form only for whole 16-bit ends.
      const bool whole = [&] {
        for (const float v : {a, b}) {
          // The range test comes first because converting a NaN or an out-of-range float to 16
          // bits is undefined; its negated form also turns away NaN, which fails both comparisons.
          // After it, 0.5 fails because it truncates to 0, and -0 equals 0 but fails on its sign.
          if (!(v >= -32768.0F && v <= 32767.0F) || v != static_cast<float>(static_cast<std::int16_t>(v)) ||
              std::signbit(v) != std::signbit(static_cast<float>(static_cast<std::int16_t>(v)))) {
            return false;
          }
        }
        return true;
      }();
      EXPECT_EQ(block.commands.size() - before, whole ? 1U : 2U) << a << " " << b;
      whole_lines += whole ? 1 : 0;
      AppendDashedLine(block, b, a, a, b, 0x123456, a);
      expected.DrawDashedLine(b, a, a, b, 0x123456, a);
      // A dashed line takes three commands whatever its ends, so whole ones get no shorter form.
      EXPECT_EQ(block.commands.size() - before, (whole ? 1U : 2U) + 3U);
    }
    // A dot after each row of 15 pairs puts a command of whole positions between the float blocks,
    // so a replay that skips too few or too many commands shows up.
    block.commands.push_back(FrameCommand::Make(FrameCommand::Kind::Dot, 7, 3, -4));
    expected.PlotPoint(3, -4, 7);
  }
  block.commands.push_back(FrameCommand::Make(FrameCommand::Kind::Print, 0));
  block.texts.push_back("end");
  expected.PrintLine("end");
  EXPECT_EQ(whole_lines, 25U);  // of the five whole 16-bit values (not -0), squared
  BitsCanvas replayed;
  ReplayFrameBlock(block, replayed);
  EXPECT_EQ(replayed.calls, expected.calls);
}

TEST(FrameCommandsTest, AHeadCutOffFromItsFloatsIsNotACall) {
  FrameBlock block;
  AppendLine(block, 1.5F, 0, 2, 0, 1);
  AppendDashedLine(block, 1, 0, 2, 0, 1, 0);
  // The line at 1.5 takes two commands and the dashed line three; dropping the last leaves a
  // dashed head with one of its two followers, which the replay must pass over without a call.
  block.commands.pop_back();
  BitsCanvas replayed;
  ReplayFrameBlock(block, replayed);
  ASSERT_EQ(replayed.calls.size(), 1U);
  EXPECT_EQ(replayed.calls[0].kind, "line");
}

}  // namespace
}  // namespace wireview
