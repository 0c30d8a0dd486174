// The trace surface: a failed trace write ends the event it happens in, and
// the picture behind the surface is allocated once.
#include "app/headless/trace_surface.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "app/viewer.hpp"
#include "camera/motion.hpp"

namespace wireview {
namespace {

// An output into a pipe whose reader has gone.
class ClosedPipe {
 public:
  ClosedPipe() {
    std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    fd_ = fds[1];
    out.OpenDescriptor(fd_);
  }
  ~ClosedPipe() { ::close(fd_); }
  ClosedPipe(const ClosedPipe&) = delete;
  ClosedPipe& operator=(const ClosedPipe&) = delete;

  OutputFile out;

 private:
  int fd_ = -1;
};

TEST(TraceSurfaceTest, AFailedWriteEndsTheTickItHappensIn) {
  // The buffer is filled to just short of full, so that the write comes at a
  // different call of the tick each time: in the labels, in a statement of
  // the frame, in the overlay. None of them may swallow the failure.
  constexpr std::size_t kBuffer = std::size_t{1} << 16;
  for (std::size_t room = 40; room < 6000; room += 97) {
    SCOPED_TRACE(room);
    ClosedPipe pipe;
    TraceWriter trace(pipe.out);
    TraceSurface surface(trace, nullptr, 556, 452);
    Viewer viewer(surface, surface);
    viewer.Load();  // "label LabelFOV 90", which the room includes
    trace.Word(std::string(kBuffer - room, 'x'));
    viewer.KeyDown(key::W);
    try {
      viewer.Tick();
      ADD_FAILURE() << "the tick ran to its end";
    } catch (const TraceWriteError& error) {
      EXPECT_EQ(error.error(), EPIPE);
    }
    // Raised once: what follows is dropped without another error.
    EXPECT_NO_THROW(viewer.Tick());
    EXPECT_NO_THROW(trace.Flush());
  }
}

TEST(TraceSurfaceTest, WithAPictureToMakeAClosedPipeOnlyDropsTheTrace) {
  ClosedPipe pipe;
  TraceWriter trace(pipe.out, TraceWriter::ClosedPipe::Drop);
  TraceSurface surface(trace, nullptr, 556, 452);
  Viewer viewer(surface, surface);
  viewer.Load();
  EXPECT_NO_THROW(for (int i = 0; i < 5; ++i) viewer.Tick());
  EXPECT_NO_THROW(trace.Flush());
  EXPECT_TRUE(trace.dropped());
}

TEST(TraceSurfaceTest, ThePictureIsAllocatedOnceAtTheStartingSize) {
  OutputFile sink;
  ASSERT_EQ(sink.Open("/dev/null"), 0);
  TraceWriter trace(sink);
  RasterCanvas raster(300, 200);
  const uchar* const pixels = raster.image().constBits();
  TraceSurface surface(trace, &raster, 300, 200);
  EXPECT_TRUE(surface.SetSize(300, 200));
  EXPECT_EQ(raster.image().constBits(), pixels);
  EXPECT_TRUE(surface.SetSize(120, 80));
  EXPECT_EQ(raster.image().size(), QSize(120, 80));
  EXPECT_EQ(surface.Bounds().width, 120.0F);
  EXPECT_EQ(surface.Bounds().height, 80.0F);
}

}  // namespace
}  // namespace wireview
