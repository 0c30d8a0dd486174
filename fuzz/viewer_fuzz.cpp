// The viewer driven by fuzzed events: keys with any code, ticks, Command1,
// label clicks with fuzzed replies, the labels check box, drawing-area sizes
// from 1×1 to 16384×16384, drags of any whole pixels and wheel notches. An
// input runs at most kTickBudget ticks, so no input can run long.
//
// After every event: nothing escaped the handler; the camera's position is
// finite, its look vector finite and no longer than a unit (the moves rely on
// that to stay finite), Roll within 0..360 and the field of view a finite
// number other than 0, within 1..179 after wheel notches. After every tick:
// the five camera labels were written, then exactly one clear, then the five
// overlay lines, so the frame ran to its end. After every dialog: the typed number was stored in the label's
// own variable, or the variable kept its value when the number does not fit.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "app/viewer.hpp"
#include "fuzz_check.hpp"
#include "math/numtext.hpp"

namespace {

using wireview::AreaBounds;
using wireview::Colour;
using wireview::StatusLabel;

constexpr int kTickBudget = 32;

// Reads the fuzz input front to back; past its end every read gives 0.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint16_t Word() {
    const auto high = static_cast<unsigned>(Byte());
    return static_cast<std::uint16_t>((high << 8) | Byte());
  }
  std::int32_t Int() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | Byte();
    std::int32_t out = 0;
    std::memcpy(&out, &value, sizeof out);
    return out;
  }
  std::string Text(std::size_t length) {
    std::string out;
    while (out.size() < length && !empty()) out.push_back(static_cast<char>(Byte()));
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A canvas and surface in one that draws nothing. It answers the input box
// with the reply it was given and records just enough of each tick to tell a
// whole frame.
class FuzzSurface final : public wireview::Canvas, public wireview::Surface {
 public:
  void Clear() override {
    ++clears;
    prints_since_clear = 0;
  }
  void SetDrawWidth(std::int16_t) override {}
  void PlotPoint(float, float, Colour) override {}
  void DrawLine(float, float, float, float, Colour) override {}
  void PrintLine(std::string_view text) override {
    if (prints_since_clear < 5) overlay[prints_since_clear] = std::string(text.substr(0, 3));
    ++prints_since_clear;
  }
  AreaBounds Bounds() const override { return bounds; }
  void SetLabelText(StatusLabel label, std::string_view) override {
    // The tick writes the camera labels before its frame begins.
    if (clears == clears_at_tick_start) labels_before_clear |= 1U << static_cast<unsigned>(label);
  }
  bool LabelsChecked() const override { return labels_checked; }
  std::string InputBox(std::string_view, std::string_view) override { return reply; }
  void ShowMessage(std::string_view, int, std::string_view) override {}

  void StartTick() {
    clears_at_tick_start = clears;
    labels_before_clear = 0;
  }

  AreaBounds bounds{0, 0, 556, 452};
  bool labels_checked = true;
  std::string reply;
  long clears = 0;
  long clears_at_tick_start = 0;
  int prints_since_clear = 0;
  std::string overlay[5];
  unsigned labels_before_clear = 0;
};

const int kKeyCodes[] = {13, 16, 32, 37, 38, 39, 40, 65, 68, 83, 87, 188, 190};

int KeyCode(Bytes& in) {
  const std::uint8_t pick = in.Byte();
  if (pick < 13 * 16) return kKeyCodes[pick % 13];
  return in.Int();  // any code at all, negative ones too
}

// Replies that reach the edges of the number ranges in one step.
const char* const kReplies[] = {
    "",
    "0",
    "-0",
    "1e308",
    "-1.7976931348623157e308",
    "1.8e308",
    "3.4028234e38",
    "3.5e38",
    "1e-45",
    "1e-46",
    "4e-324",
    "1e15",
    "-1e15",
    "123456789.123",
    "0.00001",
    "12abc",
    " -7.5e2",
    "359.999",
    "1e-300",
    "90",
    "1",
    "0.5",
    "2147483648",
    "-1e300",
    "1e300",
    "179.99999999",
    "1E+15",
    "nan",
};

std::string Reply(Bytes& in) {
  const std::uint8_t pick = in.Byte();
  if (pick & 0x80U) return kReplies[pick % (sizeof kReplies / sizeof kReplies[0])];
  return in.Text(pick);
}

float Side(Bytes& in) {
  const std::uint8_t pick = in.Byte();
  switch (pick % 8) {
    case 0: return 1.0F;
    case 1: return 2.0F;
    case 2: return 16384.0F;
    case 3: return 16383.0F;
    default: return static_cast<float>(1 + in.Word() % 16384);
  }
}

bool Finite(const wireview::Vector& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void CheckState(const wireview::Viewer& viewer) {
  const wireview::CameraState& c = viewer.world().camera;
  FUZZ_CHECK(Finite(c.CamPos));
  FUZZ_CHECK(Finite(c.l));
  const double length = std::sqrt(c.l.x * c.l.x + c.l.y * c.l.y + c.l.z * c.l.z);
  FUZZ_CHECK(length <= 1.0 + 1e-9);
  FUZZ_CHECK(c.Roll >= 0.0 && c.Roll <= 360.0);
  FUZZ_CHECK(std::isfinite(c.Fov) && c.Fov != 0.0F);
}

void Tick(wireview::Viewer& viewer, FuzzSurface& surface, bool by_button) {
  surface.StartTick();
  if (by_button) {
    viewer.ClickCommand1();
  } else {
    viewer.Tick();
  }
  FUZZ_CHECK(surface.labels_before_clear == 0x1FU);  // LabelX .. LabelEl, not LabelFOV
  FUZZ_CHECK(surface.clears == surface.clears_at_tick_start + 1);
  FUZZ_CHECK(surface.prints_since_clear >= 5);
  FUZZ_CHECK(surface.overlay[0].substr(0, 2) == "l=");
  FUZZ_CHECK(surface.overlay[1].substr(0, 2) == "n=");
  FUZZ_CHECK(surface.overlay[2] == "n2=");
  FUZZ_CHECK(surface.overlay[3].substr(0, 2) == "u=");
  FUZZ_CHECK(surface.overlay[4].substr(0, 2) == "w=");
}

double& Variable(wireview::CameraState& c, StatusLabel label) {
  switch (label) {
    case StatusLabel::LabelX: return c.CamPos.x;
    case StatusLabel::LabelY: return c.CamPos.y;
    case StatusLabel::LabelZ: return c.CamPos.z;
    case StatusLabel::LabelRo: return c.Yaw;
    case StatusLabel::LabelEl: return c.Pitch;
    case StatusLabel::LabelFOV: break;
  }
  std::abort();
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void Click(wireview::Viewer& viewer, FuzzSurface& surface, StatusLabel label, std::string reply) {
  const wireview::CameraState& c = viewer.world().camera;
  wireview::CameraState expected = c;
  const std::optional<double> typed = wireview::ReadNumber(reply);
  surface.reply = std::move(reply);
  viewer.ClickLabel(label);

  if (label == StatusLabel::LabelFOV) {
    constexpr double kLargestFloat = std::numeric_limits<float>::max();
    if (typed && std::fabs(*typed) <= kLargestFloat) {
      const float stored = static_cast<float>(*typed);
      expected.Fov = stored == 0.0F ? 90.0F : stored;
    } else if (typed && std::fabs(*typed) < 3.5e38) {
      // Rounds to the largest float or beyond it: either is a fair reading.
      if (std::fabs(c.Fov) == std::numeric_limits<float>::max()) expected.Fov = c.Fov;
    }
  } else if (typed) {
    Variable(expected, label) = *typed;
  }
  // The dialog stores into its own variable and leaves the rest of the camera alone.
  FUZZ_CHECK(c.Fov == expected.Fov);
  FUZZ_CHECK(SameBits(c.CamPos.x, expected.CamPos.x));
  FUZZ_CHECK(SameBits(c.CamPos.y, expected.CamPos.y));
  FUZZ_CHECK(SameBits(c.CamPos.z, expected.CamPos.z));
  FUZZ_CHECK(SameBits(c.Yaw, expected.Yaw));
  FUZZ_CHECK(SameBits(c.Pitch, expected.Pitch));
  FUZZ_CHECK(c.l == expected.l && c.Roll == expected.Roll && c.BasisValid == expected.BasisValid);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  FuzzSurface surface;
  wireview::Viewer viewer(surface, surface);
  int ticks_left = kTickBudget;
  try {
    viewer.Load();
    CheckState(viewer);
    while (!in.empty()) {
      const std::uint8_t op = in.Byte();
      if (op >= 0xF0) {
        // The mouse: a drag of any whole pixels, turned at the next tick, or
        // wheel notches, after which the field of view lies within 1..179.
        if ((op & 1U) != 0U) {
          const int notches = static_cast<std::int8_t>(in.Byte());
          viewer.Wheel(notches);
          if (notches != 0)
            FUZZ_CHECK(viewer.world().camera.Fov >= 1.0F && viewer.world().camera.Fov <= 179.0F);
        } else {
          const double right = in.Int();
          viewer.Drag(right, in.Int());
        }
        CheckState(viewer);
        continue;
      }
      switch (op % 8) {
        case 0: viewer.KeyDown(KeyCode(in)); break;
        case 1: viewer.KeyUp(KeyCode(in)); break;
        case 2:
        case 3: {
          int count = 1 + in.Byte() % 8;
          for (; count > 0 && ticks_left > 0; --count, --ticks_left) Tick(viewer, surface, op % 8 == 3);
          break;
        }
        case 4: {
          const auto label = static_cast<StatusLabel>(in.Byte() % wireview::kStatusLabelCount);
          Click(viewer, surface, label, Reply(in));
          break;
        }
        case 5: {
          const float width = Side(in);
          const float height = Side(in);
          surface.bounds = AreaBounds{0, 0, width, height};
          break;
        }
        case 6: surface.labels_checked = !surface.labels_checked; break;
        case 7: {
          // A held key's auto-repeat: the same key down twice.
          const int code = KeyCode(in);
          viewer.KeyDown(code);
          viewer.KeyDown(code);
          break;
        }
      }
      CheckState(viewer);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "an error escaped the viewer: %s\n", error.what());
    std::abort();
  }
  return 0;
}
