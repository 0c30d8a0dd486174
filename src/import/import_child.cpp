#include "import/import_child.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <thread>

#include "import/assimp_reader.hpp"
#include "import/child_protocol.hpp"
#include "io/output_buffer.hpp"
#include "io/output_file.hpp"
#include "io/write_all.hpp"
#include "scene/io/scene_text.hpp"

namespace wireview {
namespace {

// A line on standard error, which the parent never takes for the reason.
void SayOnStandardError(const std::string& reason) {
  const std::string_view line[] = {reason, "\n"};
  WriteAll(STDERR_FILENO, line);
}

std::string OutOfMemory() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    return MemoryLimitMessage(limit.rlim_cur);
  }
  return std::string(kRanOutOfMemory);
}

// Test hooks: the isolation is tested by making the child misbehave the way a
// faulty import library would. Nothing but those tests sets this variable.
bool Misbehave(ChildMessageWriter& messages) {
  const char* fault = std::getenv("WIREVIEW_TEST_IMPORT_CHILD");
  if (fault == nullptr) return false;
  const std::string_view what = fault;
  if (what == "crash") {
    std::signal(SIGSEGV, SIG_DFL);  // past any handler a sanitizer installed
    std::raise(SIGSEGV);
  } else if (what == "hang") {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  } else if (what == "spin") {
    volatile unsigned long turns = 0;
    for (;;) turns = turns + 1;
  } else if (what == "overrun") {
    // A limit on the address space, or a sanitizer's cap on resident memory.
    rlimit limit{};
    const bool address_space = ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
    const auto capped = [](const char* name) {
      const char* options = std::getenv(name);
      return options != nullptr && std::strstr(options, "hard_rss_limit_mb=") != nullptr;
    };
    if (!address_space && !capped("ASAN_OPTIONS") && !capped("TSAN_OPTIONS")) {
      messages.Error("no memory limit to overrun");
      return true;
    }
    // Allocates and touches memory until the limit stops it.
    std::vector<std::unique_ptr<char[]>> blocks;
    for (;;) {
      blocks.push_back(std::make_unique<char[]>(std::size_t{64} << 20));
      std::memset(blocks.back().get(), 1, std::size_t{64} << 20);
    }
  } else if (what == "garbage") {
    messages.Progress(0.5);
    messages.Warning("all is well");
    SayOnStandardError("a report on standard error that is not the reason");
    std::fputs("?!", stdout);  // bypasses the writer's buffer: written at exit
    std::exit(0);
  } else if (what == "orphan") {
    // Leaves a process behind that keeps the output open, then sends a
    // scene and exits: the parent must neither wait for it nor let it live.
    const pid_t orphan = ::fork();
    if (orphan == 0) {
      for (;;) ::pause();
    }
    messages.Warning("left behind " + std::to_string(orphan));
    SceneTable empty;
    AllocPoints(empty, 0, 0);
    empty[0].Visible = true;
    messages.Scene(empty);
    std::exit(0);
  } else if (what == "babble") {
    // Well-formed progress, endlessly: only the time limit ends it.
    for (;;) messages.Progress(0.25);
  }
  return false;
}

}  // namespace

std::vector<std::string> ImportChildArguments(const std::string& path, const ImportOptions& options) {
  std::vector<std::string> args = {std::string(kImportChildMode), path};
  for (std::string& arg : ImportOptionArguments(options)) args.push_back(std::move(arg));
  return args;
}

bool ParseImportChildArguments(const std::vector<std::string>& arguments, std::string& path,
                               ImportOptions& options) {
  if (arguments.size() < 2 || arguments[0] != kImportChildMode) return false;
  path = arguments[1];
  options = ImportOptions{};
  for (std::size_t i = 2; i < arguments.size(); ++i) {
    const ImportOptionInfo* option = FindImportOption(arguments[i]);
    if (option == nullptr) return false;
    std::string value;
    if (option->value != nullptr) {
      if (i + 1 >= arguments.size()) return false;
      value = arguments[++i];
    }
    if (!ApplyImportOption(*option, value, options).empty()) return false;
  }
  return true;
}

int RunImportChild(int argc, char** argv) {
  std::string path;
  ImportOptions options;
  OutputFile file;
  file.OpenStandardOutput();
  OutputBuffer out(file);
  ChildMessageWriter messages(out);
  const auto fail = [&](const std::string& reason) {
    messages.Error(reason);
    return 1;
  };
  if (!ParseImportChildArguments(std::vector<std::string>(argv + 1, argv + argc), path, options)) {
    return fail("the import was started with bad arguments");
  }
  try {
    if (Misbehave(messages)) return 1;
    // Reading is most of the work; the rest of the bar is the conversion.
    constexpr double kReadShare = 0.9;
    auto last_report = std::chrono::steady_clock::now();
    long last_per_mille = -1;
    const auto report = [&](double fraction) {
      const auto now = std::chrono::steady_clock::now();
      const long per_mille = std::lround(fraction * 1000.0);
      if (per_mille == last_per_mille || now - last_report < std::chrono::milliseconds(100)) return;
      last_report = now;
      last_per_mille = per_mille;
      messages.Progress(fraction);
    };
    SceneReadResult scene;
    {
      ModelReadResult model = ReadModelFile(path, options, [&](double read) { report(read * kReadShare); });
      if (!model.ok()) return fail(model.error == kRanOutOfMemory ? OutOfMemory() : model.error);
      messages.Progress(kReadShare);
      scene = ConvertMeshes(model.meshes, options);
      scene.warnings.insert(scene.warnings.begin(), model.warnings.begin(), model.warnings.end());
    }
    for (std::size_t i = 0; i < scene.warnings.size() && i < kMaxChildWarnings; ++i) {
      messages.Warning(scene.warnings[i]);
    }
    if (!scene.ok()) return fail(scene.error);
    messages.Scene(scene.scene->Objects);
    // The parent has gone or stopped reading when the output failed: there
    // is nobody to tell. Either way the process ends here, without taking
    // the scene apart piece by piece (a large model's table is hundreds of
    // thousands of small allocations): everything it wrote is out.
    ::_exit(out.error() == 0 ? 0 : 1);
  } catch (const std::bad_alloc&) {
    return fail(OutOfMemory());
  } catch (const std::exception& error) {
    return fail(std::string("the import failed: ") + error.what());
  }
  return 0;
}

}  // namespace wireview
