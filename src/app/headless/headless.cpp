#include "app/headless/headless.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/headless/script.hpp"
#include "app/headless/trace_surface.hpp"
#include "app/raster/raster_canvas.hpp"
#include "app/viewer.hpp"

namespace wireview {
namespace {

// One line on standard error. Written by length: a script line quoted in the
// message may hold any byte, NUL included.
void Report(const std::string& message) {
  const std::string line = "wireview: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Qt's remarks about its environment (no runtime directory, font fallbacks)
// are not part of a headless run's output; its critical messages still are.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::fprintf(stderr, "wireview: qt: %s\n", message.toLocal8Bit().constData());
  }
}

// The raster code draws text through Qt's font machinery, which needs a
// QGuiApplication; the offscreen platform needs no display.
std::unique_ptr<QGuiApplication> MakeGuiApplication() {
  if (QGuiApplication::instance() != nullptr) return nullptr;
  qInstallMessageHandler(QuietQtMessages);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "wireview";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QGuiApplication>(argc, argv);
}

void RunEvent(Viewer& viewer, TraceSurface& surface, const ScriptEvent& event) {
  switch (event.kind) {
    case ScriptEvent::Kind::KeyDown: viewer.KeyDown(static_cast<int>(event.first)); break;
    case ScriptEvent::Kind::KeyUp: viewer.KeyUp(static_cast<int>(event.first)); break;
    case ScriptEvent::Kind::Tick:
      for (long i = 0; i < event.first; ++i) viewer.Tick();
      break;
    case ScriptEvent::Kind::Button: viewer.ClickCommand1(); break;
    case ScriptEvent::Kind::Click:
      surface.SetNextReply(event.confirmed ? event.reply : std::string());
      viewer.ClickLabel(event.label);
      break;
    case ScriptEvent::Kind::Labels: surface.SetLabelsChecked(event.on); break;
    case ScriptEvent::Kind::Size:
      surface.SetSize(static_cast<int>(event.first), static_cast<int>(event.second));
      break;
  }
}

bool SavePng(QImage image, const std::string& path, std::string& reason) {
  image.setDevicePixelRatio(1.0);
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) {
    reason = file.errorString().toStdString();
    return false;
  }
  if (!image.save(&file, "PNG")) {
    reason = "cannot encode the picture";
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    reason = file.errorString().toStdString();
    return false;
  }
  return true;
}

}  // namespace

int RunHeadless(const HeadlessOptions& options) {
  std::ifstream script_file;
  std::istream* script = &std::cin;
  if (options.script != "-") {
    script_file.open(options.script, std::ios::binary);
    if (!script_file) {
      Report("cannot read script " + options.script + ": " + std::strerror(errno));
      return 1;
    }
    script = &script_file;
  }

  std::FILE* trace_file = stdout;
  if (options.trace != "-") {
    trace_file = std::fopen(options.trace.c_str(), "wb");
    if (trace_file == nullptr) {
      Report("cannot write trace " + options.trace + ": " + std::strerror(errno));
      return 1;
    }
  }
  // A reader that stops early (| head) is an ordinary end, not a crash.
  std::signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<QGuiApplication> app;
  std::unique_ptr<RasterCanvas> raster;
  if (!options.png.empty()) {
    app = MakeGuiApplication();
    raster = std::make_unique<RasterCanvas>(options.width, options.height);
  }

  int status = 0;
  {
    TraceWriter trace(trace_file);
    TraceSurface surface(trace, raster.get(), options.width, options.height);
    Viewer viewer(surface);
    viewer.SetThreads(options.threads);
    viewer.Load();

    std::string line;
    long number = 0;
    while (std::getline(*script, line)) {
      ++number;
      const ScriptLine parsed = ParseScriptLine(line);
      if (parsed.status == ScriptLine::Status::Skip) continue;
      if (parsed.status == ScriptLine::Status::Bad) {
        trace.Flush();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Report("script line " + std::to_string(number) + ": " + parsed.reason + ": " + line);
        status = 2;
        break;
      }
      try {
        RunEvent(viewer, surface, parsed.event);
      } catch (const std::exception& error) {
        trace.Flush();
        Report("script line " + std::to_string(number) + ": " + error.what());
      }
      if (trace.failed()) break;
    }
    if (status == 0 && script->bad()) {
      Report("cannot read script " + options.script);
      status = 1;
    }
    trace.Flush();
    if (trace.failed()) {
      if (trace.error() == EPIPE) return status;
      Report("cannot write trace " + options.trace + ": " + std::strerror(trace.error()));
      if (status == 0) status = 1;
    }
  }
  if (trace_file != stdout && std::fclose(trace_file) != 0 && status == 0) {
    Report("cannot write trace " + options.trace + ": " + std::strerror(errno));
    status = 1;
  }
  if (status == 0 && raster) {
    std::string reason;
    if (!SavePng(raster->image(), options.png, reason)) {
      Report("cannot write picture " + options.png + ": " + reason);
      status = 1;
    }
  }
  return status;
}

}  // namespace wireview
