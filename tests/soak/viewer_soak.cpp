// A long headless run: the viewer ticks TICKS times (default 10,000) under
// seeded random events (held keys pressed and released, the viper's flight
// switched with Enter, the field of view typed, the drawing area resized, the
// labels switched, the camera typed near the scene and now and then far out).
// Every call goes through the headless trace surface, its trace sent to
// /dev/null.
//
// Every tick must draw a whole frame (the five camera labels, one clear, the
// five overlay lines) and leave the camera finite, l no longer than a unit,
// Roll within 0..360 and the field of view other than 0. Memory must stay
// flat: the resident size at the end may exceed the one at a tenth of the run
// by at most the margin (KB, default 1024). The figures are printed; the exit
// status is 1 when a check fails.
//
//   viewer_soak [TICKS [SEED [MARGIN_KB]]]

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "app/headless/trace_surface.hpp"
#include "app/viewer.hpp"
#include "camera/motion.hpp"
#include "math/numtext.hpp"

namespace {

using wireview::AreaBounds;
using wireview::Colour;
using wireview::StatusLabel;

[[noreturn]] void Fail(long tick, unsigned long seed, const char* what) {
  std::fprintf(stderr, "soak: tick %ld (seed %lu): %s\n", tick, seed, what);
  std::exit(1);
}

// Forwards every call to the trace surface and keeps what tells a whole frame.
class CheckedSurface final : public wireview::Canvas, public wireview::Surface {
 public:
  explicit CheckedSurface(wireview::TraceSurface& inner) : inner_(inner) {}

  void Clear() override {
    ++clears;
    prints_since_clear = 0;
    inner_.Clear();
  }
  void SetDrawWidth(std::int16_t width) override { inner_.SetDrawWidth(width); }
  void PlotPoint(float x, float y, Colour colour) override { inner_.PlotPoint(x, y, colour); }
  void DrawLine(float x1, float y1, float x2, float y2, Colour colour) override {
    inner_.DrawLine(x1, y1, x2, y2, colour);
  }
  void PrintLine(std::string_view text) override {
    static constexpr std::string_view kOverlay[5] = {"l=", "n=", "n2=", "u=", "w="};
    if (prints_since_clear < 5 &&
        text.substr(0, kOverlay[prints_since_clear].size()) == kOverlay[prints_since_clear]) {
      ++overlay_lines;
    }
    ++prints_since_clear;
    inner_.PrintLine(text);
  }
  AreaBounds Bounds() const override { return inner_.Bounds(); }
  void SetLabelText(StatusLabel label, std::string_view text) override {
    if (label != StatusLabel::LabelFOV) ++camera_labels;
    inner_.SetLabelText(label, text);
  }
  bool LabelsChecked() const override { return inner_.LabelsChecked(); }
  std::string InputBox(std::string_view prompt, std::string_view title) override {
    return inner_.InputBox(prompt, title);
  }
  void ShowMessage(std::string_view text, int style, std::string_view title) override {
    ++messages;
    inner_.ShowMessage(text, style, title);
  }

  void StartTick() {
    clears = 0;
    prints_since_clear = 0;
    overlay_lines = 0;
    camera_labels = 0;
  }

  long clears = 0;
  std::size_t prints_since_clear = 0;
  int overlay_lines = 0;
  int camera_labels = 0;
  long messages = 0;

 private:
  wireview::TraceSurface& inner_;
};

// Under AddressSanitizer freed blocks wait in a quarantine of up to 256 MB
// before they are reused, so the resident size grows with every allocation
// even when nothing leaks. There the live heap, as the sanitizer counts it,
// is what must stay flat.
#if defined(__SANITIZE_ADDRESS__)
#define WIREVIEW_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WIREVIEW_SOAK_ASAN 1
#endif
#endif

#ifdef WIREVIEW_SOAK_ASAN
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
constexpr bool kQuarantine = true;
long LiveHeapKb() { return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024); }
#else
constexpr bool kQuarantine = false;
long LiveHeapKb() { return -1; }
#endif

// VmRSS and VmHWM of this process, and the live heap where it is known, in KB.
struct Memory {
  long rss_kb = -1;
  long peak_kb = -1;
  long heap_kb = -1;
};

Memory ReadMemory() {
  Memory m;
  m.heap_kb = LiveHeapKb();
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) m.rss_kb = std::strtol(line.c_str() + 6, nullptr, 10);
    if (line.rfind("VmHWM:", 0) == 0) m.peak_kb = std::strtol(line.c_str() + 6, nullptr, 10);
  }
  if (m.peak_kb < 0) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    m.peak_kb = usage.ru_maxrss;
  }
  return m;
}

constexpr int kMotionKeys[] = {wireview::key::kShift, wireview::key::kSpace, wireview::key::kLeft,
                               wireview::key::kUp,    wireview::key::kRight, wireview::key::kDown,
                               wireview::key::kA,     wireview::key::kD,     wireview::key::kS,
                               wireview::key::kW,     wireview::key::kComma, wireview::key::kPeriod};

const char* const kFovReplies[] = {"90", "0", "", "1e-45", "-30", "359", "0.5", "170", "45.5", "12abc"};

}  // namespace

int main(int argc, char** argv) {
  const long ticks = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
  const unsigned long seed = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1;
  const long margin_kb = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 1024;
  if (ticks < 10) {
    std::fprintf(stderr, "usage: viewer_soak [TICKS (at least 10) [SEED [MARGIN_KB]]]\n");
    return 2;
  }

  wireview::OutputFile sink;
  if (const int error = sink.Open("/dev/null"); error != 0) {
    std::fprintf(stderr, "soak: /dev/null: %s\n", wireview::ErrorText(error).c_str());
    return 1;
  }
  auto trace = std::make_unique<wireview::TraceWriter>(sink);
  wireview::TraceSurface trace_surface(*trace, nullptr, 556, 452);
  CheckedSurface surface(trace_surface);
  wireview::Viewer viewer(surface, surface);
  viewer.Load();

  std::mt19937_64 rng(seed);
  const auto chance = [&](unsigned long one_in) { return rng() % one_in == 0; };
  const auto uniform = [&](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(rng);
  };
  const auto side = [&] {
    switch (rng() % 4) {
      case 0: return 1;
      case 1: return 16384;
      default: return static_cast<int>(1 + rng() % 2000);
    }
  };
  const auto type = [&](StatusLabel label, std::string reply) {
    trace_surface.SetNextReply(std::move(reply));
    viewer.ClickLabel(label);
  };

  bool held[std::size(kMotionKeys)] = {};
  const long checkpoint = ticks / 10;
  Memory at_checkpoint;
  long enter_presses = 0;
  long resizes = 0;
  long fov_changes = 0;
  long far_out_ticks = 0;
  long far_out_visits = 0;
  const auto start = std::chrono::steady_clock::now();

  for (long tick = 1; tick <= ticks; ++tick) {
    if (chance(8)) {
      const std::size_t k = rng() % std::size(kMotionKeys);
      if (held[k]) {
        viewer.KeyUp(kMotionKeys[k]);
      } else {
        viewer.KeyDown(kMotionKeys[k]);
      }
      held[k] = !held[k];
    }
    if (chance(200)) {
      viewer.KeyDown(wireview::key::kEnter);
      ++enter_presses;
    }
    if (chance(500)) {
      const char* reply = kFovReplies[rng() % std::size(kFovReplies)];
      type(StatusLabel::LabelFOV,
           rng() % 2 == 0 ? std::string(reply) : wireview::NumberToText(uniform(1, 180)));
      ++fov_changes;
    }
    if (chance(500)) {
      trace_surface.SetSize(side(), side());
      ++resizes;
    }
    if (chance(1000)) trace_surface.SetLabelsChecked(rng() % 2 == 0);
    // Now and then (and always once, half-way) the camera is typed far out for
    // a few ticks, where most of every frame's arithmetic overflows; otherwise
    // it is brought back near the scene from time to time, so that the frames
    // keep drawing objects.
    if (far_out_ticks == 0 && (chance(2000) || tick == ticks / 2)) {
      type(StatusLabel::LabelZ, rng() % 2 == 0 ? "1e300" : "-1.7976931348623157e308");
      far_out_ticks = 1 + static_cast<long>(rng() % 20);
      ++far_out_visits;
    }
    const bool back_from_far_out = far_out_ticks > 0 && --far_out_ticks == 0;
    if (back_from_far_out || (far_out_ticks == 0 && chance(300))) {
      type(StatusLabel::LabelX, wireview::NumberToText(uniform(-5, 5)));
      type(StatusLabel::LabelY, wireview::NumberToText(uniform(-2, 3)));
      type(StatusLabel::LabelZ, wireview::NumberToText(uniform(-8, 2)));
    }
    if (chance(2000)) type(rng() % 2 == 0 ? StatusLabel::LabelRo : StatusLabel::LabelEl, "123.456");

    surface.StartTick();
    if (chance(100)) {
      viewer.ClickCommand1();
    } else {
      viewer.Tick();
    }
    if (surface.camera_labels != 5) Fail(tick, seed, "the five camera labels were not all written");
    if (surface.clears != 1) Fail(tick, seed, "the frame did not clear the surface exactly once");
    if (surface.overlay_lines != 5) Fail(tick, seed, "the frame did not print the five overlay lines");

    const wireview::CameraState& c = viewer.world().camera;
    if (!std::isfinite(c.CamPos.x) || !std::isfinite(c.CamPos.y) || !std::isfinite(c.CamPos.z)) {
      Fail(tick, seed, "CamPos is not finite");
    }
    if (!std::isfinite(c.l.x) || !std::isfinite(c.l.y) || !std::isfinite(c.l.z)) {
      Fail(tick, seed, "l is not finite");
    }
    // Turns keep l a unit (or shorten it while the basis is degenerate).
    if (std::sqrt(c.l.x * c.l.x + c.l.y * c.l.y + c.l.z * c.l.z) > 1.0 + 1e-9) {
      Fail(tick, seed, "l grew longer than a unit");
    }
    if (!(c.Roll >= 0.0 && c.Roll <= 360.0)) Fail(tick, seed, "Roll left 0..360");
    if (!std::isfinite(c.Fov) || c.Fov == 0.0F) Fail(tick, seed, "Fov is 0 or not finite");

    if (tick == checkpoint) at_checkpoint = ReadMemory();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const Memory at_end = ReadMemory();

  try {
    trace->Flush();
  } catch (const wireview::TraceWriteError&) {
    Fail(ticks, seed, "the trace could not be written");
  }
  trace.reset();

  std::printf(
      "soak: %ld ticks, seed %lu, %.1f s (%.3f ms a tick); %ld Enter presses, %ld resizes, "
      "%ld field-of-view changes, %ld far-out visits, %ld range-error boxes\n",
      ticks, seed, seconds, 1000.0 * seconds / static_cast<double>(ticks), enter_presses, resizes,
      fov_changes, far_out_visits, surface.messages);
  std::printf("soak: at tick %ld: VmRSS %ld kB, VmHWM %ld kB\n", checkpoint, at_checkpoint.rss_kb,
              at_checkpoint.peak_kb);
  std::printf("soak: at tick %ld: VmRSS %ld kB, VmHWM %ld kB\n", ticks, at_end.rss_kb, at_end.peak_kb);
  long growth_kb = 0;
  if (kQuarantine) {
    std::printf(
        "soak: live heap %ld kB at tick %ld, %ld kB at tick %ld (resident size not checked: quarantine)\n",
        at_checkpoint.heap_kb, checkpoint, at_end.heap_kb, ticks);
    growth_kb = at_end.heap_kb - at_checkpoint.heap_kb;
  } else {
    growth_kb = std::max(at_end.rss_kb - at_checkpoint.rss_kb, at_end.peak_kb - at_checkpoint.peak_kb);
  }
  if (growth_kb > margin_kb) {
    std::fprintf(stderr, "soak: memory grew by %ld kB between tick %ld and tick %ld (margin %ld kB)\n",
                 growth_kb, checkpoint, ticks, margin_kb);
    return 1;
  }
  return 0;
}
