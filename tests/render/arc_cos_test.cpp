/*
 * Checks an arc cosine in degrees that takes its argument by reference and may write a rounded
 * value back. Errors go to a message sink, here one that stores each box, so the tests can tell
 * that good input shows none and bad input exactly one.
 */
#include "render/arc_cos.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wireview {
namespace {

struct RecordedBox {
  std::string text;
  int style;
  std::string title;
};

class RecordingMessages : public MessageSink {
 public:
  void ShowMessage(std::string_view text, int style, std::string_view title) override {
    // The views are copied into strings, as their text need not outlive the call.
    boxes.push_back({std::string(text), style, std::string(title)});
  }
  std::vector<RecordedBox> boxes;
};

TEST(ArcCosDegTest, KnownAngles) {
  RecordingMessages messages;
  const std::pair<double, double> cases[] = {{1, 0}, {-1, 180}, {0, 90}, {0.5, 60}, {-0.5, 120}};
  for (auto [cosine, degrees] : cases) {
    // A copy, so that cosine still holds the input for the failure message.
    double y = cosine;
    EXPECT_NEAR(ArcCosDeg(y, messages), degrees, 1e-12) << cosine;
  }
  double zero = 0;
  EXPECT_EQ(ArcCosDeg(zero, messages), 90.0);
  EXPECT_TRUE(messages.boxes.empty());
}

TEST(ArcCosDegTest, RoundsItsArgumentAndWritesItBack) {
  RecordingMessages messages;
  double tiny = 1e-16;
  EXPECT_EQ(ArcCosDeg(tiny, messages), 90.0);
  EXPECT_EQ(tiny, 0.0);
  // The next double above 1; without the rounding it would be out of range.
  double over = 1.0000000000000002;
  EXPECT_EQ(ArcCosDeg(over, messages), 0.0);
  EXPECT_EQ(over, 1.0);
  double under = -1.0000000000000002;
  EXPECT_NEAR(ArcCosDeg(under, messages), 180.0, 1e-12);
  EXPECT_TRUE(messages.boxes.empty());
}

TEST(ArcCosDegTest, OutOfRangeShowsTheBoxAndGivesZero) {
  const std::pair<double, const char*> cases[] = {
      {2, "Condition: -1 <= y <= 1 not correct where y=2 !"},
      {-3, "Condition: -1 <= y <= 1 not correct where y=-3 !"},
      {1.000001, "Condition: -1 <= y <= 1 not correct where y=1.000001 !"},
  };
  for (auto [value, text] : cases) {
    RecordingMessages messages;
    double y = value;
    EXPECT_EQ(ArcCosDeg(y, messages), 0.0);
    ASSERT_EQ(messages.boxes.size(), 1U);
    EXPECT_EQ(messages.boxes[0].text, text);
    EXPECT_EQ(messages.boxes[0].style, 16);
    EXPECT_EQ(messages.boxes[0].title, "Error!");
  }
}

}  // namespace
}  // namespace wireview
