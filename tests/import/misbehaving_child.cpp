// A stand-in for the import child that misbehaves the way a faulty import
// library would, so that the tests can show the parent keeps every fault in
// the child. The tests start it as the parent starts its child
// (ChildSettings::program), with the child's arguments, and name the fault in
// WIREVIEW_TEST_IMPORT_CHILD: crash, hang, spin, overrun, garbage, babble or
// orphan. It runs as the child runs (RunChild) and speaks its protocol
// (child_protocol.hpp) where a fault needs words.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "import/child_protocol.hpp"
#include "import/import_child.hpp"
#include "io/write_all.hpp"
#include "scene/scene.hpp"

namespace {

using wireview::ChildMessageWriter;

// Whether there is a memory limit to overrun: one on the address space, or a
// sanitizer's cap on resident memory (a sanitizer build's stand-in for it).
bool MemoryIsLimited() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return true;
  for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
    const char* options = std::getenv(name);
    if (options != nullptr && std::strstr(options, "hard_rss_limit_mb=") != nullptr) return true;
  }
  return false;
}

int Misbehave(std::string_view fault, ChildMessageWriter& messages) {
  if (fault == "crash") {
    std::signal(SIGSEGV, SIG_DFL);  // past any handler a sanitizer installed
    std::raise(SIGSEGV);
  } else if (fault == "hang") {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  } else if (fault == "spin") {
    volatile unsigned long turns = 0;
    for (;;) turns = turns + 1;
  } else if (fault == "overrun") {
    if (!MemoryIsLimited()) {
      messages.Error("no memory limit to overrun");
      return 1;
    }
    // Allocates and touches memory until the limit stops it.
    std::vector<std::unique_ptr<char[]>> blocks;
    for (;;) {
      blocks.push_back(std::make_unique<char[]>(std::size_t{64} << 20));
      std::memset(blocks.back().get(), 1, std::size_t{64} << 20);
    }
  } else if (fault == "garbage") {
    messages.Progress(0.5);
    messages.Warning("all is well");
    // A line on standard error, which the parent never takes for the reason.
    wireview::WriteAll(STDERR_FILENO, "a report on standard error that is not the reason\n");
    std::fputs("?!", stdout);  // bypasses the writer's buffer: written at exit
    std::exit(0);
  } else if (fault == "orphan") {
    // Leaves a process behind that keeps the output open, then sends a
    // scene and exits: the parent must neither wait for it nor let it live.
    const pid_t orphan = ::fork();
    if (orphan == 0) {
      for (;;) ::pause();
    }
    messages.Warning("left behind " + std::to_string(orphan));
    wireview::Scene empty;
    wireview::AllocPoints(empty.Objects, 0, 0);
    empty.Objects[0].Visible = true;
    messages.Scene(empty);
    std::exit(0);
  } else if (fault == "babble") {
    // Well-formed progress, endlessly: only the time limit ends it.
    for (;;) messages.Progress(0.25);
  }
  messages.Error("no such fault: " + std::string(fault));
  return 1;
}

}  // namespace

// The child's own run, with a fault instead of the import: its arguments
// read and every exception worded as the child words it.
int main(int argc, char** argv) {
  const char* fault = std::getenv("WIREVIEW_TEST_IMPORT_CHILD");
  return wireview::RunChild(
      argc, argv, [&](const std::string&, const wireview::ImportOptions&, ChildMessageWriter& messages) {
        return Misbehave(fault != nullptr ? fault : "", messages);
      });
}
