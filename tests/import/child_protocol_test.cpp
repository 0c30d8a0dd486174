// What the import child tells its parent: written by one side, read by the
// other, and every way a broken or hostile child can break the rules.
#include "import/child_protocol.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "scene/builtin.hpp"
#include "support/scene_equal.hpp"

namespace wireview {
namespace {

using End = ChildMessages::End;

// Hands the bytes over as a finished stream, so the end of the string is the end of the child's
// output. Without a callback the function passed on is empty.
ChildMessages Read(const std::string& bytes, const ChildProgress& progress = {}) {
  std::istringstream in(bytes);
  return ReadChildMessages(in, progress);
}

// The lowest byte comes first: Little(1001, 2) gives E9 03. Bits beyond the requested bytes are
// dropped, and bytes must not exceed 4, the width of the value.
std::string Little(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFFU);
  return out;
}

// Builds a message by hand: the kind, a four-byte length, then the text, so Text('E', "no") is
// 'E', 02 00 00 00, 'n', 'o'. It checks neither length nor content, which lets the tests forge
// messages that ChildMessageWriter would have tidied up.
std::string Text(char kind, const std::string& text) {
  return std::string(1, kind) + Little(static_cast<std::uint32_t>(text.size()), 4) + text;
}

// The built-in scene as the child's one message sends it.
std::string BuiltinSceneMessage() {
  Scene builtin;
  BuildScene(builtin.Objects);
  std::ostringstream written;
  OutputBuffer written_buffer(written);
  ChildMessageWriter child(written_buffer);
  child.Scene(builtin);
  return written.str();
}

TEST(ChildProtocolTest, WhatTheChildSaysIsWhatTheParentHears) {
  Scene builtin;
  BuildScene(builtin.Objects);
  std::ostringstream out;
  OutputBuffer out_buffer(out);
  ChildMessageWriter child(out_buffer);
  child.Progress(0.25);
  child.Progress(0.9);
  child.Warning("left out 3 points that are not finite numbers");
  child.Note("the import ran without some of its protections\n(seccomp)");
  child.Scene(builtin);
  std::vector<double> heard;
  const ChildMessages read = Read(out.str(), [&](double fraction) {
    heard.push_back(fraction);
    return true;
  });
  ASSERT_EQ(read.end, End::Scene) << read.read.error;
  ASSERT_GE(heard.size(), 2U);
  EXPECT_EQ(heard[0], 0.25);
  EXPECT_EQ(heard[1], 0.9);
  EXPECT_EQ(read.read.warnings, std::vector<std::string>{"left out 3 points that are not finite numbers"});
  EXPECT_EQ(read.read.notes,
            std::vector<std::string>{"the import ran without some of its protections (seccomp)"});
  EXPECT_EQ(SceneDifference(read.read.scene->Objects, builtin.Objects), "");

  // A reason instead, its line breaks flattened by the writer.
  std::ostringstream failed;
  OutputBuffer failed_buffer(failed);
  ChildMessageWriter failing(failed_buffer);
  failing.Error("the file is damaged:\nsomewhere");
  const ChildMessages reason = Read(failed.str());
  EXPECT_EQ(reason.end, End::Error);
  EXPECT_EQ(reason.read.error, "the file is damaged: somewhere");
  EXPECT_EQ(reason.read.scene, nullptr);

  // Whatever the child was given to say, it says a printable line of at
  // most kMaxChildText bytes, cut between characters.
  std::ostringstream odd;
  OutputBuffer odd_buffer(odd);
  ChildMessageWriter saying(odd_buffer);
  saying.Warning(
      "left out x\xC2\x9B"
      "31m\xFF, \xE2\x82\xAC ok");
  saying.Error(std::string(kMaxChildText - 1, 'a') + "\xE2\x82\xAC");
  const ChildMessages said = Read(odd.str());
  ASSERT_EQ(said.end, End::Error) << said.read.error;
  EXPECT_EQ(said.read.warnings, std::vector<std::string>{"left out x??31m?, \xE2\x82\xAC ok"});
  EXPECT_EQ(said.read.error, std::string(kMaxChildText - 1, 'a'));
}

TEST(ChildProtocolTest, BrokenOutputIsNeverAScene) {
  const std::string scene = BuiltinSceneMessage();
  struct Case {
    const char* what;
    std::string bytes;
    End end;
    const char* error;  // a part of the reason, for malformed output
  };
  const Case cases[] = {
      {"nothing", "", End::Cut, ""},
      {"a cut progress message", "P\x01", End::Cut, ""},
      {"a cut scene", scene.substr(0, scene.size() / 2), End::Malformed, "the scene: "},
      {"bytes after the scene", scene + "P\x00\x00", End::Malformed, "output after the scene"},
      {"bytes after the reason", Text('E', "no") + "P", End::Malformed, "output after the reason"},
      {"an unknown message", "X", End::Malformed, "an unknown message"},
      {"progress beyond the whole", "P" + Little(1001, 2), End::Malformed, "progress beyond the whole"},
      {"an oversized warning", Text('W', std::string(kMaxChildText + 1, 'w')), End::Malformed, "oversized"},
      {"a warning of two lines", Text('W', "a\nb"), End::Malformed, "not one line"},
      {"an empty reason", Text('E', ""), End::Malformed, "not one line"},
      {"a reason with a control byte", Text('E', "a\x1b[2Jb"), End::Malformed, "not one line"},
      {"a reason with a C1 control",
       Text('E',
            "a\xC2\x9B"
            "31mb"),
       End::Malformed, "not one line"},
      {"a reason that is not UTF-8",
       Text('E',
            "a\xFF"
            "b"),
       End::Malformed, "not one line"},
      {"a cut reason", Text('E', "the file").substr(0, 7), End::Malformed, "a cut or oversized reason"},
      {"a note of two lines", Text('N', "a\nb") + scene, End::Malformed, "a note that is not one line"},
      {"a cut note", Text('N', "no seccomp").substr(0, 8), End::Malformed, "a cut or oversized note"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildMessages read = Read(c.bytes);
    EXPECT_EQ(read.end, c.end);
    EXPECT_EQ(read.read.scene, nullptr);
    EXPECT_NE(read.read.error.find(c.error), std::string::npos) << read.read.error;
  }
  // More warnings than an import gives.
  std::string many;
  for (std::size_t i = 0; i <= kMaxChildWarnings; ++i) many += Text('W', "left out a file");
  EXPECT_EQ(Read(many + scene).end, End::Malformed);
  std::string notes;
  for (std::size_t i = 0; i <= kMaxChildNotes; ++i) notes += Text('N', "no seccomp");
  EXPECT_EQ(Read(notes + scene).read.error, "too many notes");
}

// Progress without end is a flood, not a slow import: it is cut off after
// more messages than an honest import sends, however fast they come.
TEST(ChildProtocolTest, AFloodOfProgressIsMalformed) {
  const std::string scene = BuiltinSceneMessage();
  std::string most;
  for (std::size_t i = 0; i < kMaxChildProgress; ++i)
    most += "P" + Little(static_cast<std::uint32_t>(i % 1001), 2);
  EXPECT_EQ(Read(most + scene).end, End::Scene);
  const ChildMessages flood = Read(most + "P" + Little(1000, 2) + scene);
  EXPECT_EQ(flood.end, End::Malformed);
  EXPECT_EQ(flood.read.error, "a flood of progress messages");
}

// A stream that holds `bytes` and then would wait for more: the reader
// asking it for more is recorded, and gets the end.
class WaitingStream : public std::streambuf {
 public:
  explicit WaitingStream(std::string bytes) : bytes_(std::move(bytes)) {
    setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
  }
  bool waited() const { return waited_; }

 protected:
  int_type underflow() override {
    waited_ = true;
    return traits_type::eof();
  }

 private:
  std::string bytes_;
  bool waited_ = false;
};

// The last message ends the answer: the reader never waits for the output
// to end after it (a child that keeps its output open would hold it up), and
// bytes after it that have already come are still malformed.
TEST(ChildProtocolTest, TheReaderStopsAtTheLastMessage) {
  const std::string scene = BuiltinSceneMessage();
  struct Case {
    const char* what;
    std::string bytes;
    End end;
  };
  const Case cases[] = {
      {"a scene", scene, End::Scene},
      {"a reason", Text('E', "no geometry"), End::Error},
      {"a scene and more", scene + "P", End::Malformed},
      {"a reason and more", Text('E', "no geometry") + "W", End::Malformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WaitingStream stream(c.bytes);
    std::istream in(&stream);
    EXPECT_EQ(ReadChildMessages(in).end, c.end);
    EXPECT_FALSE(stream.waited());
  }
}

TEST(ChildProtocolTest, TheProgressCallbackCanStopTheRead) {
  Scene builtin;
  BuildScene(builtin.Objects);
  std::ostringstream out;
  OutputBuffer out_buffer(out);
  ChildMessageWriter child(out_buffer);
  child.Progress(0.5);
  child.Scene(builtin);
  EXPECT_EQ(Read(out.str(), [](double) { return false; }).end, End::Cancelled);
}

TEST(ChildProtocolTest, TheMemoryLimitIsSaidInWholeOrTenthGibibytes) {
  EXPECT_EQ(MemoryLimitMessage(std::uint64_t{2} << 30),
            "the import needs more memory than its limit of 2 GiB");
  // 400 MiB is 0.39 of a GiB, so the limit is 2.39 GiB and is rounded to 2.4. A whole number, as
  // above, is written without a decimal.
  EXPECT_EQ(MemoryLimitMessage((std::uint64_t{2} << 30) + (std::uint64_t{400} << 20)),
            "the import needs more memory than its limit of 2.4 GiB");
  // Below one GiB the message changes to MiB, where tenths of a GiB would be too coarse.
  EXPECT_EQ(MemoryLimitMessage(std::uint64_t{300} << 20),
            "the import needs more memory than its limit of 300 MiB");
}

}  // namespace
}  // namespace wireview
