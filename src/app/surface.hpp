#pragma once

#include <string>
#include <string_view>

#include "app/status_labels.hpp"
#include "render/message_sink.hpp"

namespace wireview {

// Everything the viewer needs from its platform besides the canvas it draws
// on: the status labels, the check box and the two modal boxes. The message
// box is also where the frame shows its range-error box.
class Surface : public MessageSink {
 public:
  // The label shows `text` at once and sizes itself to it.
  virtual void SetLabelText(StatusLabel label, std::string_view text) = 0;
  // CheckLabels: true while ticked.
  virtual bool LabelsChecked() const = 0;
  // Modal; the entry field starts empty. The typed text, or "" when cancelled.
  virtual std::string InputBox(std::string_view prompt, std::string_view title) = 0;
};

}  // namespace wireview
