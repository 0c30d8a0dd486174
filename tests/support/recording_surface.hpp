#pragma once

#include <deque>
#include <string>
#include <vector>

#include "app/surface.hpp"
#include "math/numtext.hpp"
#include "render/canvas.hpp"

namespace wireview::testing {

// A canvas and surface in one that records every call as one line of text, in
// the trace's own words ("point 118 118 255", "label LabelX 0"), and answers
// input boxes from a queue of replies.
class RecordingSurface : public Canvas, public Surface {
 public:
  RecordingSurface(float width = 556, float height = 452) : bounds_{0, 0, width, height} {}

  void SetSize(float width, float height) { bounds_ = AreaBounds{0, 0, width, height}; }

  void Clear() override { calls.push_back("clear"); }
  void SetDrawWidth(std::int16_t width) override { calls.push_back("width " + std::to_string(width)); }
  void PlotPoint(float x, float y, Colour colour) override {
    calls.push_back("point " + NumberToText(x) + " " + NumberToText(y) + " " + std::to_string(colour));
  }
  void DrawLine(float x1, float y1, float x2, float y2, Colour colour) override {
    calls.push_back("line " + NumberToText(x1) + " " + NumberToText(y1) + " " + NumberToText(x2) + " " +
                    NumberToText(y2) + " " + std::to_string(colour));
  }
  void PrintLine(std::string_view text) override { calls.push_back("print " + std::string(text)); }
  AreaBounds Bounds() const override { return bounds_; }
  void SetLabelText(StatusLabel label, std::string_view text) override {
    calls.push_back(std::string("label ") + StatusLabelName(label) + " " + std::string(text));
  }
  bool LabelsChecked() const override { return labels_checked; }
  std::string InputBox(std::string_view prompt, std::string_view title) override {
    calls.push_back("input " + std::string(title) + " " + std::string(prompt));
    if (replies.empty()) return "";
    std::string reply = replies.front();
    replies.pop_front();
    return reply;
  }
  void ShowMessage(std::string_view text, int style, std::string_view title) override {
    calls.push_back("msgbox " + std::to_string(style) + " " + std::string(title) + " " + std::string(text));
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
  AreaBounds bounds_;
};

}  // namespace wireview::testing
