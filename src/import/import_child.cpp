#include "import/import_child.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <ostream>
#include <thread>

#include "import/assimp_reader.hpp"
#include "io/output_file.hpp"
#include "scene/io/scene_text.hpp"

namespace wireview {
namespace {

void Fail(const std::string& reason) {
  const std::string line = reason + "\n";
  std::size_t at = 0;
  while (at < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + at, line.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

std::string OutOfMemory() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    return "the import needs more memory than its limit of " + std::to_string(limit.rlim_cur >> 30) + " GiB";
  }
  return "the import ran out of memory";
}

// Test hooks: the isolation is tested by making the child misbehave the way a
// faulty import library would. Nothing but those tests sets this variable.
bool Misbehave() {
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
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
      Fail("no memory limit to overrun");
      return true;
    }
    // Allocates and touches memory until the limit stops it.
    std::vector<std::unique_ptr<char[]>> blocks;
    for (;;) {
      blocks.push_back(std::make_unique<char[]>(std::size_t{64} << 20));
      std::memset(blocks.back().get(), 1, std::size_t{64} << 20);
    }
  } else if (what == "garbage") {
    OutputFile file;
    file.OpenStandardOutput();
    OutputFileBuffer buffer(file);
    std::ostream out(&buffer);
    out << kSceneTextHeader << "\nthis is not a record\n" << std::flush;
    std::exit(0);
  } else if (what == "babble") {
    // Well-formed comments, endlessly: only the time limit ends it.
    OutputFile file;
    file.OpenStandardOutput();
    OutputFileBuffer buffer(file);
    std::ostream out(&buffer);
    out << kSceneTextHeader << '\n';
    while (out) out << "# still importing\n";
    std::exit(1);
  }
  return false;
}

}  // namespace

std::vector<std::string> ImportChildArguments(const std::string& path, const ImportOptions& options) {
  std::vector<std::string> args = {std::string(kImportChildMode), path};
  if (options.keep_units) args.emplace_back("--keep-units");
  args.emplace_back("--edges");
  args.emplace_back(options.edges == EdgeMode::Feature ? "feature" : "all");
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, options.crease_degrees).ptr;
  args.emplace_back("--crease");
  args.emplace_back(text, end);
  return args;
}

bool ParseImportChildArguments(const std::vector<std::string>& arguments, std::string& path,
                               ImportOptions& options) {
  if (arguments.size() < 2 || arguments[0] != kImportChildMode) return false;
  path = arguments[1];
  options = ImportOptions{};
  for (std::size_t i = 2; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == "--keep-units") {
      options.keep_units = true;
    } else if (arg == "--edges" && i + 1 < arguments.size()) {
      const std::string& mode = arguments[++i];
      if (mode == "all") {
        options.edges = EdgeMode::All;
      } else if (mode == "feature") {
        options.edges = EdgeMode::Feature;
      } else {
        return false;
      }
    } else if (arg == "--crease" && i + 1 < arguments.size()) {
      const std::string& text = arguments[++i];
      double degrees = 0.0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), degrees);
      if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(degrees)) return false;
      options.crease_degrees = degrees;
    } else {
      return false;
    }
  }
  return true;
}

int RunImportChild(int argc, char** argv) {
  std::string path;
  ImportOptions options;
  if (!ParseImportChildArguments(std::vector<std::string>(argv + 1, argv + argc), path, options)) {
    Fail("the import was started with bad arguments");
    return 1;
  }
  try {
    if (Misbehave()) return 1;
    ConvertResult scene;
    {
      ModelReadResult model = ReadModelFile(path);
      if (!model.ok()) {
        Fail(model.error.find("bad_alloc") != std::string::npos ? OutOfMemory() : model.error);
        return 1;
      }
      scene = ConvertMeshes(model.meshes, options);
    }
    if (!scene.ok()) {
      Fail(scene.error);
      return 1;
    }
    OutputFile file;
    file.OpenStandardOutput();
    OutputFileBuffer buffer(file);
    std::ostream out(&buffer);
    WriteSceneText(*scene.table, out);
    out.flush();
    if (!out) {
      Fail(std::string("cannot write the scene: ") + ErrorText(buffer.error()));
      return 1;
    }
  } catch (const std::bad_alloc&) {
    Fail(OutOfMemory());
    return 1;
  } catch (const std::exception& error) {
    Fail(std::string("the import failed: ") + error.what());
    return 1;
  }
  return 0;
}

}  // namespace wireview
