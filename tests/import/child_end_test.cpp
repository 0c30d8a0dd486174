// How the parent words the end of a child's import, from what it knows once
// the child is reaped: no process is started here.
#include "import/child_end.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <string>
#include <vector>

#include "import/child_process.hpp"
#include "scene/builtin.hpp"

namespace wireview {
namespace {

using End = ChildMessages::End;

// A wait status as the kernel gives it: an exit with `code`, or a death by
// `signal`.
int Exited(int code) { return code << 8; }
int Signalled(int signal) { return signal; }

ChildMessages Said(End end, const std::string& error = {}) {
  ChildMessages messages;
  messages.end = end;
  messages.read.error = error;
  if (end == End::Scene) {
    messages.read.scene = std::make_unique<Scene>();
    BuildScene(messages.read.scene->Objects);
  }
  messages.read.warnings = {"left out a texture"};
  messages.read.notes = {"the import ran without some of its protections (seccomp)"};
  return messages;
}

TEST(ChildEndTest, EachEndHasItsOwnWords) {
  ChildLimits limits;
  limits.wall = std::chrono::milliseconds(2500);
  limits.cpu_seconds = 7;
  limits.address_space = std::uint64_t{3} << 30;
  struct Case {
    const char* what;
    ChildStop stop;
    End end;
    std::string child_error;  // the child's own reason or how its output broke the rules
    bool killed;
    int status;
    long cpu;
    bool resident_capped;
    std::string errors;  // its standard error
    std::string error;   // "" for a scene
  };
  const std::vector<Case> cases = {
      {"a scene and exit 0", ChildStop::None, End::Scene, "", false, Exited(0), 0, false, "", ""},
      // The answer is whole before the child is killed, or fails after it.
      {"a scene, then killed", ChildStop::None, End::Scene, "", true, Signalled(SIGKILL), 0, false, "", ""},
      {"a scene, then exit 3", ChildStop::None, End::Scene, "", false, Exited(3), 0, false, "", ""},
      {"a scene, then a crash", ChildStop::None, End::Scene, "", false, Signalled(SIGSEGV), 0, false, "", ""},
      {"its reason", ChildStop::None, End::Error, "no geometry", true, 0, 0, false, "", "no geometry"},
      {"malformed", ChildStop::None, End::Malformed, "an unknown message", true, 0, 0, false, "",
       "the import wrote malformed output (an unknown message)"},
      {"cancelled by the reader", ChildStop::None, End::Cancelled, "", true, 0, 0, false, "", "cancelled"},
      {"cancelled", ChildStop::Cancelled, End::Cut, "", true, 0, 0, false, "", "cancelled"},
      {"the deadline", ChildStop::Deadline, End::Cut, "", true, 0, 0, false, "",
       "the import took longer than its limit of 2.5 s"},
      {"the resident cap", ChildStop::MemoryLimit, End::Cut, "", true, 0, 0, true, "",
       "the import needs more memory than its limit of 3 GiB"},
      {"a read error", ChildStop::ReadError, End::Cut, "", true, 0, 0, false, "",
       "cannot read from the import: Input/output error"},
      // A stop wins over a scene cut short by it.
      {"the deadline in a scene", ChildStop::Deadline, End::Malformed, "the scene: cut", true, 0, 0, false,
       "", "the import took longer than its limit of 2.5 s"},
      {"a crash", ChildStop::None, End::Cut, "", false, Signalled(SIGSEGV), 0, false, "",
       "the import crashed (Segmentation fault)"},
      {"the processor limit", ChildStop::None, End::Cut, "", false, Signalled(SIGXCPU), 7, false, "",
       "the import used more processor time than its limit of 7 s"},
      {"killed at the hard processor limit", ChildStop::None, End::Cut, "", false, Signalled(SIGKILL), 12,
       false, "", "the import used more processor time than its limit of 7 s"},
      {"killed by someone else", ChildStop::None, End::Cut, "", false, Signalled(SIGKILL), 1, false, "",
       "the import crashed (Killed)"},
      {"the sanitizer's cap", ChildStop::None, End::Cut, "", false, Exited(1), 0, true,
       "==1==ERROR: AddressSanitizer: hard rss limit exhausted (3072Mb vs 3100Mb)",
       "the import needs more memory than its limit of 3 GiB"},
      // Its standard error is the reason only for the cap it was given.
      {"those words without the cap", ChildStop::None, End::Cut, "", false, Exited(1), 0, false,
       "hard rss limit exhausted", "the import failed with exit status 1"},
      {"cannot start", ChildStop::None, End::Cut, "", false, Exited(kCannotStartChild), 0, false, "",
       "cannot start the import program"},
      {"exit 2 without a scene", ChildStop::None, End::Cut, "", false, Exited(2), 0, false, "",
       "the import failed with exit status 2"},
      {"exit 0 without a scene", ChildStop::None, End::Cut, "", false, Exited(0), 0, false, "",
       "the import ended without a scene"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChildEnd end;
    end.stop = c.stop;
    end.read_error = c.stop == ChildStop::ReadError ? EIO : 0;
    end.messages = Said(c.end, c.child_error);
    end.killed = c.killed;
    end.status = c.status;
    end.cpu_seconds_used = c.cpu;
    end.resident_capped = c.resident_capped;
    end.errors = c.errors;
    const SceneReadResult result = ExplainChildEnd(std::move(end), limits);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.ok(), c.error.empty());
    // The notes are kept whatever the end; the warnings with a scene or
    // the child's own reason.
    EXPECT_EQ(result.notes.size(), 1U);
    const bool warned = c.stop == ChildStop::None && (c.end == End::Scene || c.end == End::Error);
    EXPECT_EQ(result.warnings.size(), warned ? 1U : 0U);
  }
}

}  // namespace
}  // namespace wireview
