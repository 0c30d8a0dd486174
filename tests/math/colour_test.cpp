/*
 * Checks how a packed colour splits into parts, with red in the lowest byte, green in the next and
 * blue in the third. RedOf, GreenOf and BlueOf treat the colour as a number, and BlueOf raises
 * RuntimeError outside 0 to kMaxColour. RedByte, GreenByte and BlueByte read the bits instead and
 * give a value for negative and oversized colours too.
 */
#include "math/colour.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "math/error.hpp"

namespace wireview {
namespace {

TEST(ColourTest, SplitsIntoParts) {
  struct Case {
    Colour colour;
    int red, green, blue;
  };
  // 1971210 is 10 + 20 * 256 + 30 * 65536; its three different parts would expose a swapped order.
  const Case cases[] = {{33023, 255, 128, 0}, {1971210, 10, 20, 30}, {16777215, 255, 255, 255}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(RedOf(c.colour), c.red) << c.colour;
    EXPECT_EQ(GreenOf(c.colour), c.green) << c.colour;
    EXPECT_EQ(BlueOf(c.colour), c.blue) << c.colour;
  }
  EXPECT_EQ(RGB(255, 128, 0), 33023);
}

TEST(ColourTest, MinusOneHasRedAndGreenButNoBlue) {
  EXPECT_EQ(RedOf(-1), 255);
  EXPECT_EQ(GreenOf(-1), 255);
  EXPECT_THROW(BlueOf(-1), RuntimeError);
  EXPECT_THROW(BlueOf(16777216), RuntimeError);
}

// The predicate the frames test a colour by ahead of blending is the very
// range BlueOf raises its error outside of.
TEST(ColourTest, InRangeIsWhereBlueHasNoRangeError) {
  // The values stand on both sides of each end of the range. 0x1000000 + 65536 has a third byte of
  // 1 yet must be refused, so a test of that byte alone would not do.
  const Colour colours[] = {std::numeric_limits<Colour>::min(),
                            -65536,
                            -1,
                            0,
                            1,
                            65535,
                            65536,
                            kMaxColour - 1,
                            kMaxColour,
                            kMaxColour + 1,
                            0x1000000 + 65536,
                            std::numeric_limits<Colour>::max()};
  for (const Colour colour : colours) {
    bool raised = false;
    try {
      static_cast<void>(BlueOf(colour));
    } catch (const RuntimeError&) {
      raised = true;
    }
    EXPECT_EQ(ColourInRange(colour), !raised) << colour;
  }
  static_assert(ColourInRange(0) && ColourInRange(kMaxColour) && !ColourInRange(-1) &&
                !ColourInRange(kMaxColour + 1));
}

static_assert(kMaxColour == 0xFFFFFF, "white is all three bytes full");

TEST(ColourTest, BytesAreTheBitsOfAnyColour) {
  struct Case {
    Colour colour;
    int red, green, blue;
  };
  // Within 0 to 0xFFFFFF the parts; beyond, the highest byte is dropped and
  // a negative colour is its two's-complement bits.
  const Case cases[] = {{33023, 255, 128, 0},          {0xFFFFFF, 255, 255, 255}, {0, 0, 0, 0},
                        {0x1234567, 0x67, 0x45, 0x23}, {-1, 255, 255, 255},       {-256, 0, 255, 255},
                        {0x7FFFFFFF, 255, 255, 255}};
  // For example, -256 has the bits 0xFFFFFF00: red is 0, green and blue are 255.
  for (const auto& c : cases) {
    EXPECT_EQ(RedByte(c.colour), c.red) << c.colour;
    EXPECT_EQ(GreenByte(c.colour), c.green) << c.colour;
    EXPECT_EQ(BlueByte(c.colour), c.blue) << c.colour;
  }
}

}  // namespace
}  // namespace wireview
