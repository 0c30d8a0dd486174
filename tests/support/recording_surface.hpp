#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/surface.hpp"
#include "app/trace_format.hpp"
#include "render/canvas.hpp"

namespace wireview::testing {

// A canvas and surface in one that records every call as one line of text,
// written by the trace's own format ("point 118 118 255", "label LabelX 0")
// without its newline, and answers input boxes from a queue of replies.
class RecordingSurface : public Canvas, public Surface {
 public:
  RecordingSurface(float width = 556, float height = 452) : bounds_{0, 0, width, height} {}

  void SetSize(float width, float height) { bounds_ = AreaBounds{0, 0, width, height}; }

  void Clear() override {
    Record([&](Line& out) { trace_line::Clear(out); });
  }
  void SetDrawWidth(std::int16_t width) override {
    Record([&](Line& out) { trace_line::Width(out, width); });
  }
  void PlotPoint(float x, float y, Colour colour) override {
    Record([&](Line& out) { trace_line::Point(out, x, y, colour); });
  }
  void DrawLine(float x1, float y1, float x2, float y2, Colour colour) override {
    Record([&](Line& out) { trace_line::Line(out, x1, y1, x2, y2, colour); });
  }
  void DrawDashedLine(float x1, float y1, float x2, float y2, Colour colour, float phase) override {
    Record([&](Line& out) { trace_line::Dash(out, x1, y1, x2, y2, colour, phase); });
  }
  void PrintLine(std::string_view text) override {
    Record([&](Line& out) { trace_line::Print(out, text); });
  }
  AreaBounds Bounds() const override { return bounds_; }
  void SetLabelText(StatusLabel label, std::string_view text) override {
    Record([&](Line& out) { trace_line::Label(out, label, text); });
  }
  bool LabelsChecked() const override { return labels_checked; }
  std::string InputBox(std::string_view prompt, std::string_view title) override {
    Record([&](Line& out) { trace_line::Input(out, prompt, title); });
    if (replies.empty()) return "";
    std::string reply = replies.front();
    replies.pop_front();
    return reply;
  }
  void ShowMessage(std::string_view text, int style, std::string_view title) override {
    Record([&](Line& out) { trace_line::Message(out, text, style, title); });
  }

  // The recorded calls that start with `prefix`.
  std::vector<std::string> Calls(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls) {
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
  }

  std::vector<std::string> calls;
  std::deque<std::string> replies;
  bool labels_checked = true;

 private:
  // Where the format writes one line.
  class Line {
   public:
    void Put(std::string_view bytes) { text.append(bytes); }
    char* Room(std::size_t size) {
      room_at_ = text.size();
      text.resize(room_at_ + size);
      return text.data() + room_at_;
    }
    void Advance(std::size_t size) { text.resize(room_at_ + size); }

    std::string text;

   private:
    std::size_t room_at_ = 0;
  };

  // The line `write` writes, as one call without its newline.
  template <typename Write>
  void Record(const Write& write) {
    Line line;
    write(line);
    line.text.pop_back();
    calls.push_back(std::move(line.text));
  }

  AreaBounds bounds_;
};

}  // namespace wireview::testing
