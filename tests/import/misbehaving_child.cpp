// A stand-in for the import child that misbehaves the way a faulty import
// library would, so that the tests can show the parent keeps every fault in
// the child. The tests start it as the parent starts its child
// (ChildSettings::program), with the child's arguments, and name the fault in
// WIREVIEW_TEST_IMPORT_CHILD (ChildSettings::environment): crash, hang, spin,
// overrun, garbage, babble, orphan, linger-scene, linger-error or noted (a
// note, then a scene); or it
// reports what it finds: walled (what its walls let it do) or environment
// (the names it was given). It runs as the child runs (RunChild) and speaks
// its protocol (child_protocol.hpp) where a fault needs words.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "import/child_protocol.hpp"
#include "import/child_walls.hpp"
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

// An empty scene: the answer of a stand-in that got as far as one.
void SendScene(ChildMessageWriter& messages) {
  wireview::Scene empty;
  wireview::AllocPoints(empty.Objects, 0, 0);
  empty.Objects[0].Visible = true;
  messages.Scene(empty);
}

// "ok", or why the attempt failed.
std::string Outcome(bool done) { return done ? "ok" : std::strerror(errno); }

std::string TryOpen(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  const std::string outcome = Outcome(fd >= 0);
  if (fd >= 0) ::close(fd);
  return outcome;
}

std::string TrySocket(int family) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const std::string outcome = Outcome(fd >= 0);
  if (fd >= 0) ::close(fd);
  return outcome;
}

// Behind the child's walls, what a hostile reader would try, each told as a
// warning "WHAT: ok" or "WHAT: REASON"; the model `path` lies in a folder
// of its own, with beside.txt next to it and outside.txt in the folder
// above. Ends with a scene: only an exec that worked would keep it from
// coming.
int TryTheWalls(const std::string& path, ChildMessageWriter& messages) {
  namespace fs = std::filesystem;
  const std::string folder = fs::path(path).parent_path().string();
  const std::string beside = folder + "/beside.txt";
  const std::string outside = fs::path(folder).parent_path().string() + "/outside.txt";
  if (const std::string note = wireview::RaiseChildWalls(path); !note.empty()) messages.Note(note);
  messages.Warning("read the model: " + TryOpen(path, O_RDONLY));
  messages.Warning("read beside: " + TryOpen(beside, O_RDONLY));
  messages.Warning("read outside: " + TryOpen(outside, O_RDONLY));
  messages.Warning("write beside: " + TryOpen(beside, O_WRONLY));
  messages.Warning("truncate beside: " + TryOpen(beside, O_RDONLY | O_TRUNC));
  messages.Warning("create inside: " + TryOpen(folder + "/new.txt", O_WRONLY | O_CREAT | O_EXCL));
  messages.Warning("create outside: " + TryOpen(outside + ".new", O_WRONLY | O_CREAT | O_EXCL));
  messages.Warning("inet socket: " + TrySocket(AF_INET));
  messages.Warning("unix socket: " + TrySocket(AF_UNIX));
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  if (child > 0) ::waitpid(child, nullptr, 0);
  messages.Warning("fork: " + Outcome(child >= 0));
  char program[] = "/bin/true";
  char* const no_args[] = {program, nullptr};
  char* const no_environment[] = {nullptr};
  ::execve(program, no_args, no_environment);
  messages.Warning("exec: " + Outcome(false));
  SendScene(messages);
  return 0;
}

int Misbehave(const std::string& path, std::string_view fault, ChildMessageWriter& messages) {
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
    SendScene(messages);
    std::exit(0);
  } else if (fault == "linger-scene" || fault == "linger-error") {
    // Its whole answer, then a minute with its output still open, then an
    // exit status that would be a failure: the parent must take the answer
    // at once and not wait for any of it.
    if (fault == "linger-scene") {
      SendScene(messages);
    } else {
      messages.Error("the reason");
    }
    std::this_thread::sleep_for(std::chrono::seconds(60));
    std::exit(3);
  } else if (fault == "noted") {
    messages.Note("the import ran without some of its protections (seccomp is not available)");
    SendScene(messages);
    std::exit(0);
  } else if (fault == "walled") {
    return TryTheWalls(path, messages);
  } else if (fault == "environment") {
    std::string names;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string_view entry = *variable;
      if (!names.empty()) names.append(" ");
      names.append(entry.substr(0, entry.find('=')));
    }
    messages.Warning(names);
    SendScene(messages);
    std::exit(0);
  } else if (fault == "babble") {
    // Well-formed progress, endlessly: a flood, whatever the time limit.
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
      argc, argv, [&](const std::string& path, const wireview::ImportOptions&, ChildMessageWriter& messages) {
        return Misbehave(path, fault != nullptr ? fault : "", messages);
      });
}
