#pragma once

// The statements of a frame that both ways of running it share: the overlay
// line, the screen mapping, the colour blend and the segment end. Kept in one
// place so that the sequential and the parallel frame compute the very same
// values.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "camera/camera.hpp"
#include "math/numtext.hpp"
#include "math/vectext.hpp"
#include "render/canvas.hpp"
#include "render/statement.hpp"

namespace wireview::frame_steps {

// One overlay line: the name ("l=") followed by the vector with 3 decimals.
inline void PrintVector(Canvas& canvas, const char* name, const Vector& v) {
  RunStatement([&] {
    const VecText text = FormatVec(v, 3);
    char line[8 + sizeof(VecText)];
    const std::size_t name_size = std::strlen(name);
    std::memcpy(line, name, name_size);
    std::memcpy(line + name_size, text.view().data(), text.view().size());
    canvas.PrintLine(std::string_view(line, name_size + text.view().size()));
  });
}

// The five overlay lines, showing the basis as it stands when they are printed.
inline void PrintOverlay(Canvas& canvas, const CameraState& camera) {
  PrintVector(canvas, "l=", camera.l);
  PrintVector(canvas, "n=", camera.n);
  PrintVector(canvas, "n2=", camera.n2);
  PrintVector(canvas, "u=", camera.u);
  PrintVector(canvas, "w=", camera.w);
}

// Screen position from angles already divided by Fov: the centre is the look
// direction and half the field of view reaches the edge. Each conversion that
// fails returns false and leaves its target as it was; x and y fail
// independently.
inline bool MapX(const AreaBounds& b, double hx, std::int16_t& sx) {
  const double width = b.width;
  return TryToInt16(width * hx + width / 2.0, sx);
}
inline bool MapY(const AreaBounds& b, double vy, std::int16_t& sy) {
  const double height = b.height;
  return TryToInt16((-vy) * height + height / 2.0, sy);
}

// True when (x, y) lies outside the area; the bounds are inclusive.
inline bool OffArea(const AreaBounds& b, double x, double y) {
  return x > b.width || x < b.left || y > b.height || y < b.top;
}

// One blended channel: t·(end − start) + start, rounded ties-to-even to 16
// bits. False (the channel as it was) when the conversion fails.
inline bool Blend(float t, std::uint8_t start, std::uint8_t end, std::int16_t& channel) {
  const double difference = static_cast<double>(end) - static_cast<double>(start);
  return TryToInt16(static_cast<double>(t) * difference + static_cast<double>(start), channel);
}

// One coordinate of a segment end, (to − from)·t + from stored as a 32-bit
// float. False (the target as it was) when it does not fit.
inline bool SegmentEnd(float t, float from, float to, float& target) {
  const double a = from;
  return TryToFloat((static_cast<double>(to) - a) * static_cast<double>(t) + a, target);
}

// The next edge parameter: t + 0.1 stored as a 32-bit float, cut back to 1,
// so that the passes see exactly ten values ending in 1.
constexpr float NextT(float t) {
  const float next = static_cast<float>(static_cast<double>(t) + 0.1);
  return next > 1.0F ? 1.0F : next;
}

}  // namespace wireview::frame_steps
