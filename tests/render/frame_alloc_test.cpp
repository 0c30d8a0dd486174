// A frame in the steady state allocates nothing: the parallel frame's records
// and the picture's batch keep their buffers from frame to frame. Every
// operator new of the program is counted here.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <atomic>
#include <cstdlib>
#include <new>

#include "../support/allocation_count.hpp"
#include "../support/meshes.hpp"
#include "app/raster/raster_canvas.hpp"
#include "app/raster/textless_canvas.hpp"
#include "camera/motion.hpp"
#include "render/frame_lines.hpp"
#include "render/message_sink.hpp"
#include "render/parallel_frame.hpp"

namespace wireview {
namespace {

// With ten segments to every edge and with as many as each needs.
TEST(FrameAllocationTest, SteadyStateFramesAllocateNothing) {
  for (const Segments segments : {Segments::Fixed, Segments::Adaptive}) {
    auto objects = testing::BunnySizedStandIn();
    CameraState camera;
    SetCameraDefaults(camera);
    BandOptions bands;
    bands.min_parallel_commands = 0;
    RasterCanvas canvas(556, 452, 1.0, DesktopText(), bands);
    TextlessCanvas textless(canvas);
    SilentMessages messages;
    ParallelFrame frame(4);
    FrameLines lines;
    lines.segments = segments;
    KeyFlags keys;
    keys.HeldLeft = true;
    keys.HeldW = true;
    const auto tick = [&] {
      ApplyMotion(camera, keys);
      ApplyStaleBasisRule(camera, keys);
      return frame.Render(*objects, camera, textless, messages, true, lines);
    };
    tick();
    tick();
    ASSERT_EQ(tick(), FrameWay::Parallel);
    if (segments == Segments::Adaptive) {
      // Edges that lengthen as the camera comes nearer take more segments
      // and the picture's bands more room, up to what ten segments take: the
      // ticks are flown once first, and flown again from the same place.
      const CameraState start = camera;
      for (int i = 0; i < 5; ++i) tick();
      camera = start;
    }
    const long before = allocations.load();
    FrameWay ways[5];
    for (FrameWay& way : ways) way = tick();
    EXPECT_EQ(allocations.load() - before, 0) << static_cast<int>(segments);
    for (const FrameWay way : ways) EXPECT_EQ(way, FrameWay::Parallel);
  }
}

}  // namespace
}  // namespace wireview

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
