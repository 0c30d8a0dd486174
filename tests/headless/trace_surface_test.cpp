// The trace surface: a failed trace write ends the event it happens in, and
// the picture behind the surface is allocated once.
#include "app/headless/trace_surface.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <limits>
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

// What `draw` traces on a surface of 300 × 200, as lines.
std::vector<std::string> TracedLines(const std::function<void(TraceSurface&)>& draw) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  OutputFile out;
  out.OpenDescriptor(fileno(file));
  {
    TraceWriter trace(out);
    TraceSurface surface(trace, nullptr, 300, 200);
    draw(surface);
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
  EXPECT_EQ(lines.back(), "");
  lines.pop_back();
  return lines;
}

// A frame's blocks with lines at float ends and dashed lines are traced on
// the blocks' threads: the trace is that of the same calls made one by one,
// and of the tests' recording, a line each, `dash` for a dashed line.
TEST(TraceSurfaceTest, AFrameBlockIsTracedAsItsCallsOneByOne) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::string_view label = "viper";
  std::vector<FrameBlock> blocks(2);
  FrameBlock& a = blocks[0];
  a.commands.push_back(FrameCommand::Make(FrameCommand::Kind::Width, 0, 3));
  a.commands.push_back(FrameCommand::Make(FrameCommand::Kind::Dot, 255, 10, -4));
  a.commands.push_back(FrameCommand::Make(FrameCommand::Kind::Print, 0));
  a.texts.push_back(label);
  a.has_text = true;
  a.commands.push_back(FrameCommand::Make(FrameCommand::Kind::Width, 0, 1));
  AppendLine(a, 1.5F, -2.25F, 100, 7, 65280);
  AppendDashedLine(a, 100, 7, 120.125F, -7, 65280, 13.75F);
  AppendLine(a, 120.125F, -7, 130, 8, 65280);
  FrameBlock& b = blocks[1];
  AppendLine(b, 3, 4, 5, 6, kMaxColour);  // whole ends: the short form
  AppendLine(b, -0.0F, 4, 5, 6, kMaxColour);
  AppendLine(b, 40000, 1e-7F, -1e30F, nan, 0);
  AppendDashedLine(b, 0, 0, 0, 0, 1, -2);
  AppendDashedLine(b, 1, 2, 3, 4, 16711680, 1e6F);
  const auto calls = [&](Canvas& c) {
    c.SetDrawWidth(3);
    c.PlotPoint(10, -4, 255);
    c.PrintLine(label);
    c.SetDrawWidth(1);
    c.DrawLine(1.5F, -2.25F, 100, 7, 65280);
    c.DrawDashedLine(100, 7, 120.125F, -7, 65280, 13.75F);
    c.DrawLine(120.125F, -7, 130, 8, 65280);
    c.DrawLine(3, 4, 5, 6, kMaxColour);
    c.DrawLine(-0.0F, 4, 5, 6, kMaxColour);
    c.DrawLine(40000, 1e-7F, -1e30F, nan, 0);
    c.DrawDashedLine(0, 0, 0, 0, 1, -2);
    c.DrawDashedLine(1, 2, 3, 4, 16711680, 1e6F);
  };
  EXPECT_EQ(b.commands.size(), 1U + 2U + 2U + 3U + 3U);
  const std::vector<std::string> one_by_one = TracedLines([&](TraceSurface& s) { calls(s); });
  const std::vector<std::string> from_blocks = TracedLines([&](TraceSurface& s) {
    s.BeginFrameBlocks(blocks.size());
    // The blocks are formatted in any order, as their threads finish.
    s.PrepareFrameBlock(1, blocks[1]);
    s.PrepareFrameBlock(0, blocks[0]);
    s.DrawFrameBlocks(blocks);
  });
  EXPECT_EQ(from_blocks, one_by_one);
  testing::RecordingSurface recording(300, 200);
  calls(recording);
  EXPECT_EQ(recording.calls, one_by_one);
  ASSERT_EQ(one_by_one.size(), 12U);
  EXPECT_EQ(one_by_one[4], "line 1.5 -2.25 100 7 65280");
  EXPECT_EQ(one_by_one[5], "dash 100 7 120.125 -7 65280 13.75");
  EXPECT_EQ(one_by_one[7], "line 3 4 5 6 16777215");
  EXPECT_EQ(one_by_one[11], "dash 1 2 3 4 16711680 1000000");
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
