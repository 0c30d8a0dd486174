// The trace surface: a failed trace write ends the event it happens in, and
// the picture behind the surface is allocated once.
#include "app/headless/trace_surface.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "../support/recording_surface.hpp"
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
    trace.Put(std::string(kBuffer - room, 'x'));
    viewer.KeyDown(key::kW);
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

// The headless trace and the tests' recording write their lines by one
// format: the same events give the same lines, drawing and controls alike.
TEST(TraceSurfaceTest, TheTraceHasTheLinesOfTheRecording) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  OutputFile out;
  out.OpenDescriptor(fileno(file));
  testing::RecordingSurface recording(300, 200);
  {
    TraceWriter trace(out);
    TraceSurface traced(trace, nullptr, 300, 200);
    Viewer through_trace(traced, traced);
    Viewer through_recording(recording, recording);
    const auto both = [&](const auto& event) {
      event(through_trace);
      event(through_recording);
    };
    both([](Viewer& v) { v.Load(); });
    traced.SetNextReply("0.5");
    recording.replies.push_back("0.5");
    both([](Viewer& v) { v.ClickLabel(StatusLabel::LabelX); });
    both([](Viewer& v) { v.ClickLabel(StatusLabel::LabelFOV); });  // cancelled
    both([](Viewer& v) { v.KeyDown(key::kW); });
    both([](Viewer& v) { v.Tick(); });
    traced.SetLabelsChecked(false);
    recording.labels_checked = false;
    both([](Viewer& v) { v.Tick(); });
    // A look vector of length 2 with the basis left valid: the range-error box.
    both([](Viewer& v) { v.camera().l = {0, 0, 2}; });
    both([](Viewer& v) { v.Tick(); });
    trace.Flush();
  }
  std::rewind(file);
  std::vector<std::string> lines(1);
  for (int c; (c = std::fgetc(file)) != EOF;) {
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(static_cast<char>(c));
    }
  }
  std::fclose(file);
  ASSERT_EQ(lines.back(), "");  // every line ends in a newline
  lines.pop_back();
  EXPECT_EQ(lines, recording.calls);
  // Every kind of line is there.
  for (const char* word : {"label ", "input ", "clear", "print ", "width ", "point ", "line ", "msgbox "}) {
    EXPECT_FALSE(recording.Calls(word).empty()) << word;
  }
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
