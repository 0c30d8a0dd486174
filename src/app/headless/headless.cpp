#include "app/headless/headless.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "app/headless/script.hpp"
#include "app/headless/trace_surface.hpp"
#include "app/raster/png_output.hpp"
#include "app/raster/raster_canvas.hpp"
#include "app/raster/svg_text.hpp"
#include "app/svg/svg_canvas.hpp"
#include "app/viewer.hpp"
#include "io/diagnostics.hpp"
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
std::string CannotWritePicture(const std::string& name, const std::string& reason) {
  return "cannot write picture " + name + ": " + reason;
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

std::string NoMemoryForPicture(long width, long height) {
  return "not enough memory for a " + std::to_string(width) + "\u00d7" + std::to_string(height) + " picture";
}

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

int RunHeadless(const HeadlessOptions& options, std::unique_ptr<Scene> scene) {
  const ClosedStandard closed = ClaimStandardDescriptors();
  // SIGTERM, SIGINT and SIGHUP end the run by the signal, as usual, but
  // remove the temporary files of the outputs not yet written whole first.
  // Made before any output, and outliving every output below.
  const SignalCleanup cleanup;
  // A reader that stops early (| head) is an ordinary end, not a crash, and a
  // file size limit is a write error like a full disk.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  if (const auto refusal = SameFileRefusal(options)) {
    Say(*refusal);
    return 2;
  }

  ScriptFile script;
  if (const int error = OpenScript(options, closed, script.fd()); error != 0) {
    Say(CannotRead(options, error));
    return 1;
  }
  // The pictures are written at the end, but a name they cannot have is
  // found before the first event.
  for (const std::string* picture : {&options.png, &options.svg}) {
    if (picture->empty()) continue;
    if (const int error = CheckOutput(*picture); error != 0) {
      Say(CannotWritePicture(*picture, ErrorText(error)));
      return 1;
    }
  }
  FrameWriter frames(options.frames);
  if (frames.wanted()) {
    if (const auto problem = frames.Prepare()) {
      Say(*problem);
      return 1;
    }
  }
  OutputFile trace_out;
  // A standard output closed at start is /dev/null now: under any of its
  // names the trace would be lost without a word.
  if (closed.out && (options.trace == "-" || NamesStandardOutput(options.trace))) {
    Say(CannotWriteTrace(options, EBADF));
    return 1;
  }
  if (options.trace == "-") {
    trace_out.OpenStandardOutput();
  } else if (const int error = trace_out.Open(options.trace); error != 0) {
    Say(CannotWriteTrace(options, error));
    return 1;
  }

  std::unique_ptr<QGuiApplication> app;
  std::unique_ptr<RasterCanvas> raster;
  std::optional<SvgText> svg_text;
  const bool pictures = !options.png.empty() || !options.svg.empty() || frames.wanted();
  if (pictures) {
    app = MakeGuiApplication();
    std::string error;
    const std::optional<PictureText> text = FixedText(error);
    if (!text) {
      Say(error);
      return 1;
    }
    // The vector picture sets its text as the raster picture does.
    if (!options.svg.empty()) svg_text = SvgTextOf(*text);
    if (!options.png.empty() || frames.wanted()) {
      raster = std::make_unique<RasterCanvas>(options.width, options.height, 1.0, *text);
      if (!raster->ok()) {
        Say(NoMemoryForPicture(options.width, options.height));
        return 1;
      }
    }
  }

  int status = 0;
  bool trace_failed = false;
  // With pictures to make, a reader of the trace that goes away ends the
  // trace, not the run.
  TraceWriter trace(trace_out, pictures ? TraceWriter::ClosedPipe::Drop : TraceWriter::ClosedPipe::Stop);
  TraceSurface surface(trace, raster.get(), options.width, options.height);
  Viewer viewer(surface, surface, FrameOptionsFromEnvironment());
  viewer.SetThreads(options.threads);
  viewer.SetDrawingStyle(options.style);
  viewer.SetStartView(options.view);
  LineReader reader(script.fd());
  KeptPart kept;
  try {
    viewer.Load(std::move(scene));
    std::string line;
    long number = 0;
    while (true) {
      ++number;
      LineReader::Result read = LineReader::Result::End;
      try {
        read = reader.Next(line);
      } catch (const std::bad_alloc&) {
        trace.Flush();
        Say("script line " + std::to_string(number) + ": not enough memory for the line");
        status = 1;
        break;
      }
      if (read == LineReader::Result::Error) {
        trace.Flush();
        Say(CannotRead(options, reader.error()));
        status = 1;
        break;
      }
      // The end: a script's lines have no cap (a reply may be long), so none
      // is ever too long.
      if (read != LineReader::Result::Line) break;
      const ScriptLine parsed = ParseScriptLine(line);
      if (parsed.status == ScriptLine::Status::Skip) continue;
      if (parsed.status == ScriptLine::Status::Bad) {
        trace.Flush();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Say("script line " + std::to_string(number) + ": " + parsed.reason + ": ", line);
        status = 2;
        break;
      }
      kept.Before(parsed.event, surface.Bounds());
      EventEnd end = EventEnd::Ran;
      std::optional<std::string> frame_problem;
      try {
        end = RunEvent(viewer, surface, parsed.event, line, [&] {
          if (frames.wanted()) frame_problem = frames.Write(raster->image());
          return !frame_problem;
        });
      } catch (const TraceWriteError&) {
        throw;
      } catch (const std::exception& error) {
        trace.Flush();
        Say("script line " + std::to_string(number) + ": " + error.what());
      }
      if (end == EventEnd::FrameNotWritten) {
        trace.Flush();
        Say(*frame_problem);
        status = 1;
        break;
      }
      kept.After(parsed.event, surface.Bounds());
      if (end == EventEnd::NoMemoryForPicture) {
        trace.Flush();
        Say("script line " + std::to_string(number) + ": " +
            NoMemoryForPicture(parsed.event.first, parsed.event.second));
        status = 1;
        break;
      }
    }
    trace.Flush();
  } catch (const TraceWriteError& error) {
    // A closed pipe ends the run quietly with the status it had; any other
    // write error is reported.
    trace_failed = true;
    if (error.error() != EPIPE) {
      Say(CannotWriteTrace(options, error.error()));
      status = 1;
    }
  }

  if (trace_failed) {
    trace_out.Discard();
    return status;
  }
  if (const int error = trace_out.Commit(); error != 0 && !trace.dropped()) {
    Say(CannotWriteTrace(options, error));
    return 1;
  }
  if (status == 0 && !options.png.empty()) {
    if (const auto reason = WritePng(raster->image(), options.png)) {
      Say(CannotWritePicture(options.png, *reason));
      return 1;
    }
  }
  if (status == 0 && svg_text) {
    // The last frame drawn again on a canvas of its own, laid out as the
    // retained picture holds it now.
    const AreaBounds now = surface.Bounds();
    const AreaBounds drawn = viewer.LastFrameArea().value_or(now);
    // A drawing with hidden lines keeps them in a layer of their own.
    const SvgLayout layout{static_cast<int>(now.width),   static_cast<int>(now.height),
                           static_cast<int>(drawn.width), static_cast<int>(drawn.height),
                           static_cast<int>(kept.width),  static_cast<int>(kept.height)};
    if (const auto reason = WriteSvg(
            options.svg, layout, *svg_text, [&](Canvas& canvas) { viewer.DrawLastFrame(canvas); },
            SvgOptions{.layered = viewer.LastFrameHasHiddenLines(), .no_repeats = viewer.SceneHasFaces()})) {
      Say(CannotWritePicture(options.svg, *reason));
      return 1;
    }
  }
  return status;
}

}  // namespace wireview
