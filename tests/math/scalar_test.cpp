#include "math/scalar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "math/error.hpp"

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
    boxes.push_back({std::string(text), style, std::string(title)});
  }
  std::vector<RecordedBox> boxes;
};

struct RoundCase {
  std::int16_t digits;
  double value;
  double expected;
};

TEST(RoundToTest, RoundsHalvesUpOnTheStoredValue) {
  const RoundCase cases[] = {
      {0, 2.5, 3},
      {0, -2.5, -2},
      {1, -0.25, -0.2},
      {2, 1.005, 1},
      {3, 0.12345, 0.123},
      {10, 1.0 / 3.0, 0.3333333333},
      {5, 2.0 / 3.0, 0.66667},
      {15, 1.0000000000000002, 1},
      {0, -0.5, 0},
      {0, -0.51, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundTo(c.digits, c.value), c.expected) << c.digits << ", " << c.value;
  }
}

TEST(RoundToTest, OverflowIsAnError) {
  EXPECT_THROW(RoundTo(15, 1e294), RuntimeError);
  EXPECT_THROW(RoundTo(10, -1e299), RuntimeError);
  EXPECT_NO_THROW(RoundTo(10, 1e297));
}

TEST(ArcCosDegTest, KnownAngles) {
  RecordingMessages messages;
  const std::pair<double, double> cases[] = {{1, 0}, {-1, 180}, {0, 90}, {0.5, 60}, {-0.5, 120}};
  for (auto [cosine, degrees] : cases) {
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
