// wireview: a 3-D wireframe viewer. The window by default; --headless runs the
// same viewer from a script and writes a trace of every drawing call.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/headless/headless.hpp"
#include "app/headless/script.hpp"
#include "app/qt/window_main.hpp"
#include "import/import_child.hpp"
#include "import/open_scene.hpp"
#include "import/scene_output.hpp"
#include "scene/builtin.hpp"

namespace {

constexpr const char* kUsage =
    "usage: wireview [--stats] [SCENE OPTIONS] [FILE]\n"
    "       wireview --headless [--script FILE] [--trace FILE] [--png FILE] [--size WxH] [SCENE OPTIONS]\n"
    "       wireview [--scene FILE] [SCENE OPTIONS] --write-scene OUT\n"
    "\n"
    "Without --headless, opens the viewer window; --stats prints tick timings\n"
    "on standard error once a second.\n"
    "\n"
    "  --scene FILE    show the scene in FILE (also the first bare argument): a\n"
    "                  native scene file, or a model in any format the import\n"
    "                  library reads (OBJ, PLY, STL, OFF, glTF, COLLADA, 3DS, ...)\n"
    "  --write-scene OUT  write the scene start-up would build in the native\n"
    "                  format to OUT ('-' is standard output) and exit\n"
    "  --keep-units    an imported model keeps its coordinates (not fitted into view)\n"
    "  --edges all|feature  with feature, an imported mesh keeps only the edges\n"
    "                  where its surface bends (default all)\n"
    "  --crease DEG    the angle between faces above which an edge is a feature\n"
    "                  edge, 0 to 180 (default 30)\n"
    "  --headless      run the viewer from a script, without a window\n"
    "  --script FILE   the events, one per line ('-', the default, is standard input)\n"
    "  --trace FILE    where the trace goes ('-', the default, is standard output)\n"
    "  --png FILE      write the final picture as a PNG\n"
    "  --size WxH      the drawing area in pixels, each 1 to 16384 (default 556x452)\n"
    "  --help          show this text\n"
    "  --version       show the version\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "wireview: %s (try --help)\n", message.c_str());
  return 2;
}

// The crease angle: a decimal number of degrees from 0 to 180.
bool ParseCrease(std::string_view text, double& degrees) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), degrees);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && std::isfinite(degrees) &&
         degrees >= 0.0 && degrees <= 180.0;
}

}  // namespace

int main(int argc, char** argv) {
  // The import child: the same binary, started by the viewer to read a model
  // file out of harm's way. Not an option for users.
  if (argc >= 2 && argv[1] == wireview::kImportChildMode) return wireview::RunImportChild(argc, argv);

  std::string scene_path;
  std::string write_scene;
  wireview::ImportOptions import_options;
  bool headless = false;
  wireview::HeadlessOptions headless_options;
  wireview::WindowOptions window_options;
  bool headless_only = false;

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("wireview %s\n", WIREVIEW_VERSION);
      return 0;
    }
    if (arg == "--headless") {
      headless = true;
      continue;
    }
    if (arg == "--stats") {
      window_options.stats = true;
      continue;
    }
    if (arg == "--keep-units") {
      import_options.keep_units = true;
      continue;
    }
    if (arg == "--scene" || arg == "--write-scene" || arg == "--edges" || arg == "--crease") {
      if (i + 1 >= argc) return UsageError("option " + std::string(arg) + " needs a value");
      const std::string value = argv[++i];
      if (arg == "--scene" || arg == "--write-scene") {
        if (value.empty()) return UsageError("option " + std::string(arg) + " needs a file name");
        std::string& target = arg == "--scene" ? scene_path : write_scene;
        if (!target.empty()) return UsageError("option " + std::string(arg) + " given twice");
        target = value;
      } else if (arg == "--edges") {
        if (value != "all" && value != "feature") {
          return UsageError("malformed edges '" + value + "' (expected all or feature)");
        }
        import_options.edges = value == "feature" ? wireview::EdgeMode::Feature : wireview::EdgeMode::All;
      } else if (!ParseCrease(value, import_options.crease_degrees)) {
        return UsageError("malformed crease angle '" + value + "' (expected degrees from 0 to 180)");
      }
      continue;
    }
    if (!arg.empty() && arg.front() != '-') {
      if (!scene_path.empty()) return UsageError("more than one scene file");
      scene_path = std::string(arg);
      continue;
    }
    if (arg == "--script" || arg == "--trace" || arg == "--png" || arg == "--size") {
      if (i + 1 >= argc) return UsageError("option " + std::string(arg) + " needs a value");
      const std::string value = argv[++i];
      headless_only = true;
      if (arg == "--script") {
        headless_options.script = value;
      } else if (arg == "--trace") {
        headless_options.trace = value;
      } else if (arg == "--png") {
        if (value.empty()) return UsageError("option --png needs a file name");
        headless_options.png = value;
      } else {
        const auto size = wireview::ParseSize(value);
        if (!size) return UsageError("malformed size '" + value + "' (expected WxH, each 1 to 16384)");
        headless_options.width = size->first;
        headless_options.height = size->second;
      }
      continue;
    }
    return UsageError("unknown option '" + std::string(arg) + "'");
  }

  if (headless_only && !headless && write_scene.empty()) {
    return UsageError("--script, --trace, --png and --size go with --headless");
  }
  if (!write_scene.empty() && !scene_path.empty()) {
    std::error_code ec;
    if (std::filesystem::equivalent(scene_path, write_scene, ec)) {
      return UsageError("--write-scene would replace the scene file " + scene_path);
    }
  }

  std::unique_ptr<wireview::SceneTable> scene;
  if (!scene_path.empty()) {
    wireview::SceneReadResult opened = wireview::OpenScene(scene_path, import_options);
    if (!opened.ok()) {
      std::fprintf(stderr, "wireview: %s\n", opened.error.c_str());
      return 1;
    }
    scene = std::move(opened.table);
  }
  if (!write_scene.empty()) {
    if (!scene) {
      scene = std::make_unique<wireview::SceneTable>();
      wireview::BuildScene(*scene);
    }
    std::string error;
    if (!wireview::WriteSceneFile(*scene, write_scene, error)) {
      std::fprintf(stderr, "wireview: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (headless) return wireview::RunHeadless(headless_options, std::move(scene));
  window_options.scene_path = scene_path;
  window_options.import = import_options;
  return wireview::RunWindow(argc, argv, window_options, std::move(scene));
}
