#include "app/headless/headless.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "app/headless/picture_messages.hpp"
#include "app/headless/script.hpp"
#include "app/headless/trace_surface.hpp"
#include "app/raster/png_output.hpp"
#include "app/raster/raster_canvas.hpp"
#include "app/raster/svg_text.hpp"
#include "app/svg/svg_canvas.hpp"
#include "app/viewer.hpp"
#include "io/diagnostics.hpp"
#include "io/exit_status.hpp"
#include "io/line_reader.hpp"
#include "io/output_file.hpp"
#include "io/temporary_files.hpp"

namespace wireview {
namespace {

// Qt's remarks about its environment (no runtime directory, font fallbacks)
// are not part of a headless run's output; its critical messages still are.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    Say("qt: ", message.toLocal8Bit().constData());
  }
}

// The names the messages use for the script and the outputs.
std::string ScriptName(const HeadlessOptions& options) {
  return options.script == "-" ? "standard input" : options.script;
}
std::string TraceName(const HeadlessOptions& options) {
  return options.trace == "-" ? "standard output" : options.trace;
}
std::string CannotRead(const HeadlessOptions& options, int error) {
  return (options.script == "-" ? std::string("cannot read the script from standard input")
                                : "cannot read script " + options.script) +
         ": " + ErrorText(error);
}
std::string CannotWriteTrace(const HeadlessOptions& options, int error) {
  return (options.trace == "-" ? std::string("cannot write the trace to standard output")
                               : "cannot write trace " + options.trace) +
         ": " + ErrorText(error);
}
// The pictures after every tick: DIR/frame-000001.png, DIR/frame-000002.png,
// ... A frame that cannot be written ends the run at once.
class FrameWriter {
 public:
  explicit FrameWriter(std::string folder) : folder_(std::move(folder)) {}
  bool wanted() const { return !folder_.empty(); }

  // The folder is made if it is missing (its parent must exist), and a
  // first frame must be possible in it, before the first event.
  std::optional<std::string> Prepare() const {
    struct stat info {};
    if (::stat(folder_.c_str(), &info) != 0) {
      if (errno != ENOENT) return Problem(ErrorText(errno));
      if (::mkdir(folder_.c_str(), 0777) != 0) {
        const int error = errno;
        // A symlink to nothing is no folder and cannot be made one; the
        // system would only say that the name exists.
        if (const auto target = DanglingLink(); error == EEXIST && target) {
          return Problem("it is a symlink to " + *target + ", which does not exist");
        }
        return Problem(ErrorText(error));
      }
    } else if (!S_ISDIR(info.st_mode)) {
      return Problem(ErrorText(ENOTDIR));
    }
    if (const int error = CheckOutput(Name(1)); error != 0) return Problem(ErrorText(error));
    return std::nullopt;
  }

  // Writes the picture of the tick just run; a failure gives the message.
  std::optional<std::string> Write(const QImage& picture) {
    const std::string name = Name(++count_);
    if (const auto reason = WritePng(picture, name)) return "cannot write frame " + name + ": " + *reason;
    return std::nullopt;
  }

 private:
  std::string Name(long number) const {
    char file[32];
    std::snprintf(file, sizeof file, "frame-%06ld.png", number);
    return folder_ + "/" + file;
  }
  std::string Problem(const std::string& reason) const {
    return "cannot write frames to " + folder_ + ": " + reason;
  }
  // Where the folder's name points when it is a symlink (a trailing '/'
  // aside), or nothing.
  std::optional<std::string> DanglingLink() const {
    std::string name = folder_;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
    if (length < 0) return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    return target;
  }

  std::string folder_;
  long count_ = 0;
};

// Which standard descriptors were closed at start. Each closed one is opened
// on /dev/null, so that no file opened later takes its number: a script read
// from a closed standard input would otherwise read the trace being written.
struct ClosedStandard {
  bool in = false;
  bool out = false;
};

ClosedStandard ClaimStandardDescriptors() {
  ClosedStandard closed;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
    if (fd == 0) closed.in = true;
    if (fd == 1) closed.out = true;
  }
  return closed;
}

// An output that is the same file as the script or as another output would
// destroy it: the script before it is read, or one output by the other. The
// run reads and writes streams, so a character device is exempt
// (CharacterDevices). Returns the refusal, or nothing.
std::optional<std::string> SameFileRefusal(const HeadlessOptions& options) {
  struct Endpoint {
    std::string what;
    std::string name;
    std::optional<FileIdentity> identity;
  };
  std::vector<Endpoint> endpoints;
  std::optional<FileIdentity> script =
      options.script == "-" ? IdentifyDescriptor(STDIN_FILENO) : IdentifyPath(options.script);
  // A script that does not exist is reported as unreadable, not as a clash.
  if (script && !script->new_name.empty()) script.reset();
  endpoints.push_back({"the script", ScriptName(options), script});
  endpoints.push_back(
      {"the trace", TraceName(options),
       options.trace == "-" ? IdentifyDescriptor(STDOUT_FILENO) : IdentifyPath(options.trace)});
  if (!options.png.empty()) endpoints.push_back({"the picture", options.png, IdentifyPath(options.png)});
  if (!options.svg.empty()) endpoints.push_back({"the SVG picture", options.svg, IdentifyPath(options.svg)});

  for (std::size_t later = 1; later < endpoints.size(); ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      const Endpoint& a = endpoints[later];
      const Endpoint& b = endpoints[earlier];
      if (IsSameFile(a.identity, b.identity, CharacterDevices::Exempt)) {
        return a.what + " (" + a.name + ") is the same file as " + b.what + " (" + b.name + ")";
      }
    }
  }
  return std::nullopt;
}

// Opens the script for reading; a folder is refused here, before the run.
int OpenScript(const HeadlessOptions& options, const ClosedStandard& closed, int& fd) {
  if (options.script == "-") {
    if (closed.in) return EBADF;
    fd = STDIN_FILENO;
  } else {
    fd = ::open(options.script.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  return 0;
}

class ScriptFile {
 public:
  ScriptFile() = default;
  ~ScriptFile() {
    if (fd_ > STDERR_FILENO) ::close(fd_);
  }
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;
  int& fd() { return fd_; }

 private:
  int fd_ = -1;
};

// How much of the last frame the retained picture still holds: made smaller,
// it keeps its top-left part; made larger again, it fills the new part with
// the background. A tick draws a frame on the whole of it.
struct KeptPart {
  float width = 0.0F;
  float height = 0.0F;

  void Before(const ScriptEvent& event, const AreaBounds& area) {
    if (event.kind == ScriptEvent::Kind::Tick || event.kind == ScriptEvent::Kind::Button) {
      width = area.width;
      height = area.height;
    }
  }
  void After(const ScriptEvent& event, const AreaBounds& area) {
    if (event.kind != ScriptEvent::Kind::Size) return;
    width = std::min(width, area.width);
    height = std::min(height, area.height);
  }
};

// How an event of the script ended, besides by an exception.
enum class EventEnd {
  Ran,
  FrameNotWritten,     // `ticked` stopped it: the run ends
  NoMemoryForPicture,  // a new size the picture has no memory for (the size stays as it was)
};

// Runs one event of the script. `ticked` runs after every tick and returns
// false when the event must stop there.
template <typename AfterTick>
EventEnd RunEvent(Viewer& viewer, TraceSurface& surface, const ScriptEvent& event, std::string& line,
                  AfterTick&& ticked) {
  switch (event.kind) {
    case ScriptEvent::Kind::KeyDown: viewer.KeyDown(static_cast<int>(event.first)); break;
    case ScriptEvent::Kind::KeyUp: viewer.KeyUp(static_cast<int>(event.first)); break;
    case ScriptEvent::Kind::Tick:
      for (long i = 0; i < event.first; ++i) {
        viewer.Tick();
        if (!ticked()) return EventEnd::FrameNotWritten;
      }
      break;
    case ScriptEvent::Kind::Button:
      viewer.ClickCommand1();
      if (!ticked()) return EventEnd::FrameNotWritten;
      break;
    case ScriptEvent::Kind::Click:
      if (event.confirmed) {
        // The reply is the rest of the line: the line itself becomes the
        // reply, so that a long one is not held twice.
        const auto start = static_cast<std::size_t>(event.reply.data() - line.data());
        const std::size_t length = event.reply.size();
        line.erase(0, start);
        line.resize(length);
        surface.SetNextReply(std::move(line));
        line.clear();
      } else {
        surface.SetNextReply(std::string());
      }
      viewer.ClickLabel(event.label);
      break;
    case ScriptEvent::Kind::Labels: surface.SetLabelsChecked(event.on); break;
    case ScriptEvent::Kind::Size:
      if (!surface.SetSize(static_cast<int>(event.first), static_cast<int>(event.second))) {
        return EventEnd::NoMemoryForPicture;
      }
      break;
    case ScriptEvent::Kind::Drag:
      viewer.Drag(static_cast<double>(event.first), static_cast<double>(event.second));
      break;
    case ScriptEvent::Kind::Wheel: viewer.Wheel(static_cast<int>(event.first)); break;
    case ScriptEvent::Kind::Orbit:
      viewer.Orbit(static_cast<double>(event.first), static_cast<double>(event.second));
      break;
    case ScriptEvent::Kind::Fit: viewer.Fit(); break;
    case ScriptEvent::Kind::View: viewer.SetView(event.view); break;
    case ScriptEvent::Kind::Hidden: {
      DrawingStyle style = viewer.drawing_style();
      style.hidden = event.hidden;
      viewer.SetDrawingStyle(style);
      break;
    }
    case ScriptEvent::Kind::Edges: {
      DrawingStyle style = viewer.drawing_style();
      style.edges = event.edges;
      viewer.SetDrawingStyle(style);
      break;
    }
  }
  return EventEnd::Ran;
}

}  // namespace

std::unique_ptr<QGuiApplication> MakeGuiApplication() {
  if (QGuiApplication::instance() != nullptr) return nullptr;
  qInstallMessageHandler(QuietQtMessages);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  UseEmptyFontConfiguration();
  static int argc = 1;
  static char name[] = "wireview";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QGuiApplication>(argc, argv);
}

namespace {

// What a run reads, writes and draws on, made before its first event.
struct RunFiles {
  explicit RunFiles(const std::string& frames_folder) : frames(frames_folder) {}

  ScriptFile script;
  FrameWriter frames;
  OutputFile trace;
  std::unique_ptr<QGuiApplication> app;
  std::unique_ptr<RasterCanvas> raster;  // for the PNG and the frames
  std::optional<SvgText> svg_text;       // for the SVG
  bool pictures = false;
};

// Opens the script and the trace, finds a name the pictures cannot have, and
// makes what draws them: everything that can fail before the first event.
// The status of a run that cannot start, or none.
std::optional<ExitStatus> PrepareRun(const HeadlessOptions& options, const ClosedStandard& closed,
                                     RunFiles& run) {
  const auto failure = [](const std::string& message) {
    Say(message);
    return ExitStatus::Failure;
  };
  if (const int error = OpenScript(options, closed, run.script.fd()); error != 0) {
    return failure(CannotRead(options, error));
  }
  // The pictures are written at the end, but a name they cannot have is
  // found before the first event.
  for (const std::string* picture : {&options.png, &options.svg}) {
    if (picture->empty()) continue;
    if (const int error = CheckOutput(*picture); error != 0) {
      return failure(CannotWritePicture(*picture, ErrorText(error)));
    }
  }
  if (run.frames.wanted()) {
    if (const auto problem = run.frames.Prepare()) return failure(*problem);
  }
  // A standard output closed at start is /dev/null now: under any of its
  // names the trace would be lost without a word.
  if (closed.out && (options.trace == "-" || NamesStandardOutput(options.trace))) {
    return failure(CannotWriteTrace(options, EBADF));
  }
  if (options.trace == "-") {
    run.trace.OpenStandardOutput();
  } else if (const int error = run.trace.Open(options.trace); error != 0) {
    return failure(CannotWriteTrace(options, error));
  }

  run.pictures = !options.png.empty() || !options.svg.empty() || run.frames.wanted();
  if (!run.pictures) return std::nullopt;
  run.app = MakeGuiApplication();
  std::string error;
  const std::optional<PictureText> text = FixedText(error);
  if (!text) return failure(error);
  // The vector picture sets its text as the raster picture does.
  if (!options.svg.empty()) run.svg_text = SvgTextOf(*text);
  if (!options.png.empty() || run.frames.wanted()) {
    run.raster = std::make_unique<RasterCanvas>(options.width, options.height, 1.0, *text);
    if (!run.raster->ok()) return failure(NoMemoryForPicture(options.width, options.height));
  }
  return std::nullopt;
}

// The viewer the script drives, on the run's trace and canvas.
struct ScriptedViewer {
  TraceWriter& trace;
  TraceSurface& surface;
  Viewer& viewer;
  KeptPart& kept;
};

// The events of the script in order, up to its end or the first line that
// ends the run; the status the run ends with. A failed write of the trace
// leaves as TraceWriteError.
ExitStatus RunEvents(const HeadlessOptions& options, RunFiles& run, ScriptedViewer& scripted) {
  TraceWriter& trace = scripted.trace;
  TraceSurface& surface = scripted.surface;
  LineReader reader(run.script.fd(), kScriptLines);
  // Each message of a line ends what the trace has so far first, so that the
  // two read in order.
  const auto say = [&](const std::string& message, std::string_view line = {}) {
    trace.Flush();
    Say(message, line);
  };
  std::string line;
  for (long number = 1;; ++number) {
    const std::string at = "script line " + std::to_string(number) + ": ";
    LineReader::Result read = LineReader::Result::End;
    try {
      read = reader.Next(line);
    } catch (const std::bad_alloc&) {
      say(at + "not enough memory for the line");
      return ExitStatus::Failure;
    }
    if (read == LineReader::Result::Error) {
      say(CannotRead(options, reader.error()));
      return ExitStatus::Failure;
    }
    // The end: a script's lines have no cap, so none is ever too long.
    if (read != LineReader::Result::Line) return ExitStatus::Success;
    const ScriptLine parsed = ParseScriptLine(line);
    if (parsed.status == ScriptLine::Status::Skip) continue;
    if (parsed.status == ScriptLine::Status::Bad) {
      say(at + parsed.reason + ": ", line);
      return ExitStatus::Usage;
    }
    scripted.kept.Before(parsed.event, surface.Bounds());
    EventEnd end = EventEnd::Ran;
    std::optional<std::string> frame_problem;
    try {
      end = RunEvent(scripted.viewer, surface, parsed.event, line, [&] {
        if (run.frames.wanted()) frame_problem = run.frames.Write(run.raster->image());
        return !frame_problem;
      });
    } catch (const TraceWriteError&) {
      throw;
    } catch (const std::exception& error) {
      say(at + error.what());
    }
    if (end == EventEnd::FrameNotWritten) {
      say(*frame_problem);
      return ExitStatus::Failure;
    }
    scripted.kept.After(parsed.event, surface.Bounds());
    if (end == EventEnd::NoMemoryForPicture) {
      say(at + NoMemoryForPicture(parsed.event.first, parsed.event.second));
      return ExitStatus::Failure;
    }
  }
}

// Writes a picture whole into `out`: opened, written by `write` (which gives
// the reason it failed, or none) and finished. The reason it could not be,
// or none.
template <typename Write>
std::optional<std::string> FinishPicture(OutputFile& out, const std::string& name, Write&& write) {
  if (const int opened = out.Open(name); opened != 0) return ErrorText(opened);
  if (std::optional<std::string> reason = write()) return reason;
  if (const int error = out.Finish(); error != 0) return ErrorText(error);
  return std::nullopt;
}

// The end of a run whose trace was written: the trace finished, the pictures
// written whole to their temporary files, and then every output put under
// its name together, so that a failure or a signal on the way leaves every
// name as it was, never the new trace or PNG beside the old SVG.
ExitStatus PublishOutputs(const HeadlessOptions& options, RunFiles& run, const ScriptedViewer& scripted,
                          ExitStatus status) {
  const auto failure = [](const std::string& message) {
    Say(message);
    return ExitStatus::Failure;
  };
  if (const int error = run.trace.Finish(); error != 0 && !scripted.trace.dropped()) {
    return failure(CannotWriteTrace(options, error));
  }
  OutputFile png_out;
  OutputFile svg_out;
  if (status == ExitStatus::Success && !options.png.empty()) {
    if (const auto reason =
            FinishPicture(png_out, options.png, [&] { return WritePng(run.raster->image(), png_out); })) {
      return failure(CannotWritePicture(options.png, *reason));
    }
  }
  if (status == ExitStatus::Success && run.svg_text) {
    // The last frame drawn again on a canvas of its own, laid out as the
    // retained picture holds it now.
    Viewer& viewer = scripted.viewer;
    const AreaBounds now = scripted.surface.Bounds();
    const AreaBounds drawn = viewer.LastFrameArea().value_or(now);
    const SvgLayout layout{static_cast<int>(now.width),           static_cast<int>(now.height),
                           static_cast<int>(drawn.width),         static_cast<int>(drawn.height),
                           static_cast<int>(scripted.kept.width), static_cast<int>(scripted.kept.height)};
    // A drawing with hidden lines keeps them in a layer of their own.
    const SvgOptions svg_options{.layered = viewer.LastFrameHasHiddenLines(),
                                 .no_repeats = viewer.SceneHasFaces()};
    if (const auto reason = FinishPicture(svg_out, options.svg, [&] {
          return WriteSvg(
              svg_out, layout, *run.svg_text, [&](Canvas& canvas) { viewer.DrawLastFrame(canvas); },
              svg_options);
        })) {
      return failure(CannotWritePicture(options.svg, *reason));
    }
  }
  std::vector<OutputFile*> outputs;
  // A trace whose reader went away (dropped) has nothing to publish.
  if (run.trace.finished()) outputs.push_back(&run.trace);
  if (png_out.finished()) outputs.push_back(&png_out);
  if (svg_out.finished()) outputs.push_back(&svg_out);
  std::size_t failed = 0;
  if (const int error = PublishTogether(outputs, &failed); error != 0) {
    if (outputs[failed] == &run.trace) return failure(CannotWriteTrace(options, error));
    return failure(
        CannotWritePicture(outputs[failed] == &png_out ? options.png : options.svg, ErrorText(error)));
  }
  return status;
}

}  // namespace

int RunHeadless(const HeadlessOptions& options, std::unique_ptr<Scene> scene) {
  const ClosedStandard closed = ClaimStandardDescriptors();
  // SIGTERM, SIGINT and SIGHUP end the run by the signal, as usual, but
  // remove the temporary files of the outputs not yet written whole first.
  // Made before any output, and outliving every output below.
  const SignalCleanup cleanup;
  // A reader that stops early (| head) is an ordinary end, not a crash, and a
  // file size limit is a write error like a full disk.
  IgnoreOutputSignals();
  if (const auto refusal = SameFileRefusal(options)) {
    Say(*refusal);
    return ExitCode(ExitStatus::Usage);
  }
  RunFiles run(options.frames);
  if (const std::optional<ExitStatus> failed = PrepareRun(options, closed, run)) return ExitCode(*failed);

  // With pictures to make, a reader of the trace that goes away ends the
  // trace, not the run.
  TraceWriter trace(run.trace, run.pictures ? TraceWriter::ClosedPipe::Drop : TraceWriter::ClosedPipe::Stop);
  TraceSurface surface(trace, run.raster.get(), options.width, options.height);
  Viewer viewer(surface, surface, FrameOptionsFromEnvironment());
  viewer.SetThreads(options.threads);
  viewer.SetDrawingStyle(options.style);
  viewer.SetStartView(options.view);
  KeptPart kept;
  ScriptedViewer scripted{trace, surface, viewer, kept};
  ExitStatus status = ExitStatus::Success;
  try {
    viewer.Load(std::move(scene));
    status = RunEvents(options, run, scripted);
    trace.Flush();
  } catch (const TraceWriteError& error) {
    // A closed pipe ends the run quietly with the status it had; any other
    // write error is reported.
    run.trace.Discard();
    if (error.error() == EPIPE) return ExitCode(status);
    Say(CannotWriteTrace(options, error.error()));
    return ExitCode(ExitStatus::Failure);
  }
  return ExitCode(PublishOutputs(options, run, scripted, status));
}

}  // namespace wireview
