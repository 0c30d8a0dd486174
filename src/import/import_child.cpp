#include "import/import_child.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <new>
#include <utility>

#include "import/assimp_reader.hpp"
#include "import/child_protocol.hpp"
#include "import/child_walls.hpp"
#include "io/exit_status.hpp"
#include "io/output_buffer.hpp"
#include "io/output_file.hpp"
#include "scene/io/scene_text.hpp"

namespace wireview {
namespace {

std::string OutOfMemory() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    return MemoryLimitMessage(limit.rlim_cur);
  }
  return std::string(kRanOutOfMemory);
}

// The import itself: the model read, converted and sent as a scene.
int ImportModel(const std::string& path, const ImportOptions& options, ChildMessageWriter& messages) {
  const auto fail = [&](const std::string& reason) {
    messages.Error(reason);
    return ExitCode(ExitStatus::Failure);
  };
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
  // Everything the import needs is loaded by now; the model is opened only
  // behind the walls.
  if (const std::string note = RaiseChildWalls(path); !note.empty()) messages.Note(note);
  SceneReadResult scene;
  {
    ModelReadResult model = ReadModelFile(path, options, [&](double read) { report(read * kReadShare); });
    if (!model.ok()) {
      // What was left out is often why nothing could be shown.
      for (std::size_t i = 0; i < model.warnings.size() && i < kMaxChildWarnings; ++i) {
        messages.Warning(model.warnings[i]);
      }
      return fail(model.error == kRanOutOfMemory ? OutOfMemory() : model.error);
    }
    messages.Progress(kReadShare);
    scene = ConvertMeshes(model.meshes, options);
    scene.warnings.insert(scene.warnings.begin(), model.warnings.begin(), model.warnings.end());
  }
  for (std::size_t i = 0; i < scene.warnings.size() && i < kMaxChildWarnings; ++i) {
    messages.Warning(scene.warnings[i]);
  }
  if (!scene.ok()) return fail(scene.error);
  messages.Scene(*scene.scene);
  // The parent has gone or stopped reading when the output failed: there
  // is nobody to tell. Either way the process ends here, without taking
  // the scene apart piece by piece (a large model's table is hundreds of
  // thousands of small allocations): everything it wrote is out.
  ::_exit(ExitCode(messages.error() == 0 ? ExitStatus::Success : ExitStatus::Failure));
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

int RunChild(int argc, char** argv, const ChildWork& work) {
  std::string path;
  ImportOptions options;
  OutputFile file;
  file.OpenStandardOutput();
  OutputBuffer out(file);
  ChildMessageWriter messages(out);
  const auto fail = [&](const std::string& reason) {
    messages.Error(reason);
    return ExitCode(ExitStatus::Failure);
  };
  if (!ParseImportChildArguments(std::vector<std::string>(argv + 1, argv + argc), path, options)) {
    return fail("the import was started with bad arguments");
  }
  try {
    return work(path, options, messages);
  } catch (const std::bad_alloc&) {
    return fail(OutOfMemory());
  } catch (const std::exception& error) {
    return fail(std::string("the import failed: ") + error.what());
  }
}

int RunImportChild(int argc, char** argv) { return RunChild(argc, argv, ImportModel); }

}  // namespace wireview
