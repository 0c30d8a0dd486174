#pragma once

// The trace's text: one line for each drawing and control call, the call's
// word and then its fields, each after one space. Numbers of the picture are
// in the 32-bit text form, whole numbers in decimal, and a text field is
// written as it is. Defined once, here, for the headless trace and for tests
// that record the viewer's calls in the trace's own words.
//
// `Out` takes the bytes of the lines:
//   void Put(std::string_view bytes);  // appends the bytes
//   char* Room(std::size_t size);      // at least `size` bytes to write at the end
//   void Advance(std::size_t size);    // the first `size` of those are written

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/surface.hpp"
#include "math/colour.hpp"
#include "math/numtext.hpp"

namespace wireview::trace_line {

template <typename Out>
void NumberField(Out& out, float value) {
  char* text = out.Room(kMaxNumberText + 1);
  text[0] = ' ';
  out.Advance(1 + NumberToChars(value, text + 1));
}

template <typename Out>
void IntegerField(Out& out, long value) {
  constexpr std::size_t kMaxInteger = 24;
  char* text = out.Room(kMaxInteger);
  text[0] = ' ';
  const auto res = std::to_chars(text + 1, text + kMaxInteger, value);
  out.Advance(static_cast<std::size_t>(res.ptr - text));
}

// The last field of a line: a text may hold spaces.
template <typename Out>
void TextField(Out& out, std::string_view text) {
  out.Put(" ");
  out.Put(text);
}

template <typename Out>
void End(Out& out) {
  *out.Room(1) = '\n';
  out.Advance(1);
}

// The drawing calls.
template <typename Out>
void Clear(Out& out) {
  out.Put("clear");
  End(out);
}

template <typename Out>
void Width(Out& out, std::int16_t width) {
  out.Put("width");
  IntegerField(out, width);
  End(out);
}

template <typename Out>
void Point(Out& out, float x, float y, Colour colour) {
  out.Put("point");
  NumberField(out, x);
  NumberField(out, y);
  IntegerField(out, colour);
  End(out);
}

template <typename Out>
void Line(Out& out, float x1, float y1, float x2, float y2, Colour colour) {
  out.Put("line");
  NumberField(out, x1);
  NumberField(out, y1);
  NumberField(out, x2);
  NumberField(out, y2);
  IntegerField(out, colour);
  End(out);
}

// A dashed line: its ends, colour and phase (render/canvas.hpp).
template <typename Out>
void Dash(Out& out, float x1, float y1, float x2, float y2, Colour colour, float phase) {
  out.Put("dash");
  NumberField(out, x1);
  NumberField(out, y1);
  NumberField(out, x2);
  NumberField(out, y2);
  IntegerField(out, colour);
  NumberField(out, phase);
  End(out);
}

template <typename Out>
void Print(Out& out, std::string_view text) {
  out.Put("print");
  TextField(out, text);
  End(out);
}

// The control calls.
template <typename Out>
void Label(Out& out, StatusLabel label, std::string_view text) {
  out.Put("label");
  TextField(out, StatusLabelName(label));
  TextField(out, text);
  End(out);
}

template <typename Out>
void Input(Out& out, std::string_view prompt, std::string_view title) {
  out.Put("input");
  TextField(out, title);
  TextField(out, prompt);
  End(out);
}

template <typename Out>
void Message(Out& out, std::string_view text, int style, std::string_view title) {
  out.Put("msgbox");
  IntegerField(out, style);
  TextField(out, title);
  TextField(out, text);
  End(out);
}

}  // namespace wireview::trace_line
