#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "import/child_protocol.hpp"
#include "import/import_options.hpp"

namespace wireview {

// The import child is the viewer's own binary started in a mode of its own:
//   wireview --import-child FILE [--keep-units] [--edges all|feature|outline] [--crease DEG]
//            [--up +x|-x|+y|-y|+z|-z]
// It reads FILE with the import library and writes its messages and the
// scene to standard output (child_protocol.hpp); it exits with status 0 when
// it has written a scene, 1 when it has written its reason instead. FILE
// always comes first, so a file name that starts with "--" is still a file
// name.
inline constexpr std::string_view kImportChildMode = "--import-child";

// The arguments after the program name that make the child import `path`.
std::vector<std::string> ImportChildArguments(const std::string& path, const ImportOptions& options);

// The reverse of ImportChildArguments; false on anything else.
bool ParseImportChildArguments(const std::vector<std::string>& arguments, std::string& path,
                               ImportOptions& options);

// What a child does once its arguments are read: its work on `path`, told
// through `messages`. Returns the exit status.
using ChildWork =
    std::function<int(const std::string& path, const ImportOptions& options, ChildMessageWriter& messages)>;

// A child's run around `work`, given the program's arguments (argv[1] is
// kImportChildMode): its messages on standard output, its arguments read
// (bad ones are its reason), and a reason for every way the work can fail by
// an exception, running out of memory under its limit included. Returns the
// exit status.
int RunChild(int argc, char** argv, const ChildWork& work);

// The import child's whole run: RunChild around reading the model and
// sending its scene.
int RunImportChild(int argc, char** argv);

}  // namespace wireview
