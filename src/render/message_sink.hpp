#pragma once

#include <string_view>

namespace wireview {

// Where a message box is shown: the frame shows its range-error box through
// one when a projection's cosine is out of range. Each front end shows it as
// its modal box, with one OK button; the window shows its own reports the
// same way, in the styles below.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void ShowMessage(std::string_view text, int style, std::string_view title) = 0;
};

// The styles of a box: its icon, in the 16s digit of the style number as the
// classic message-box styles have it.
inline constexpr int kCriticalStyle = 16;  // the stop icon: the range-error box
inline constexpr int kQuestionStyle = 32;
inline constexpr int kWarningStyle = 48;
inline constexpr int kInformationStyle = 64;
// The bits of a style that choose its icon.
inline constexpr int kIconStyleBits = 0x70;

// Shows nothing: for a frame drawn once more, whose boxes were shown when it
// was drawn the first time.
class SilentMessages final : public MessageSink {
 public:
  void ShowMessage(std::string_view, int, std::string_view) override {}
};

}  // namespace wireview
