#include "app/qt/window_main.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/form1.hpp"
#include "app/tick_stats.hpp"
#include "import/open_scene.hpp"
#include "io/diagnostics.hpp"
#include "io/exit_status.hpp"
#include "io/output_file.hpp"
#include "scene/fit.hpp"

namespace wireview {
namespace {

// SIGINT and SIGTERM end the program as closing the window does, so that a
// run stopped from the terminal still prints its --stats summary. The handler
// only writes a byte to a pipe; the event loop reads it and quits.
int quit_pipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(quit_pipe[1], &byte, 1);
  errno = saved;
}

class QuitOnSignals {
 public:
  QuitOnSignals() {
    if (::pipe2(quit_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(quit_pipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [] {
      char byte = 0;
      while (::read(quit_pipe[0], &byte, 1) > 0) {
      }
      QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
  }
  ~QuitOnSignals() {
    if (!notifier_) return;
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    notifier_.reset();
    ::close(quit_pipe[0]);
    ::close(quit_pipe[1]);
    quit_pipe[0] = quit_pipe[1] = -1;
  }
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

void PrintLine(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// Opening the window system. When Qt finds no platform it can open (no
// display, or none of the plugins it tries can connect), it ends the program
// with a fatal message and abort(). The message handler below stands in for
// that ending while QApplication starts: the fatal message becomes one line
// naming the way out, and exit status 1. Qt's remarks made on the way (the
// plugin that could not connect) are held back and only shown if the start
// succeeds after all.
struct HeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};
std::vector<HeldMessage>* held_messages = nullptr;

void WhileOpeningTheDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    // Say allocates nothing and takes no lock: safe while Qt is going down.
    Say("no display could be opened (--headless needs none)");
    std::_Exit(ExitCode(ExitStatus::Failure));
  }
  if (held_messages != nullptr && held_messages->size() < 100) {
    held_messages->push_back({type, context.category != nullptr ? context.category : "", message});
  }
}

class OpenedApplication {
 public:
  OpenedApplication(int& argc, char** argv) {
    std::vector<HeldMessage> held;
    held_messages = &held;
    const QtMessageHandler previous = qInstallMessageHandler(WhileOpeningTheDisplay);
    app_ = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    held_messages = nullptr;
    for (const HeldMessage& m : held) {
      const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
      qt_message_output(m.type, context, m.text);
    }
  }

 private:
  std::unique_ptr<QApplication> app_;
};

}  // namespace

void StartWindow(Form1& form, const WindowOptions& options) {
  // A saved picture past a file size limit (ulimit -f) is a failed save that
  // a box reports, not the end of the viewer.
  IgnoreOutputSignals();
  form.viewer().SetThreads(options.threads);
  form.SetDrawingStyle(options.style);
  form.viewer().SetStartView(options.view);
  // Every file is read with the command line's import options; the edges
  // drawn are the drawing style's, chosen in the window without reading
  // the file again. A model is fitted into the window as it is when the
  // file is asked for.
  const ImportOptions import = options.import;
  const bool diagnostics = options.stats;
  form.EnableOpening([import, diagnostics, &form](const std::string& path) -> BackgroundLoad::Work {
    ImportOptions now = import;
    now.picture_width = std::clamp(form.width(), 1, kMaxPictureSide);
    now.picture_height = std::clamp(form.height(), 1, kMaxPictureSide);
    now.picture_aspect = form.viewer().drawing_style().aspect.value_or(Aspect::True);
    return [path, now, diagnostics](const LoadProgress& progress, const std::atomic<bool>& cancelled) {
      SceneReadResult result = OpenScene(path, now, progress, &cancelled);
      // A protection the import child could not raise here is said only
      // with --stats (Say writes its line in one call, from any thread).
      if (diagnostics) {
        for (const std::string& note : result.notes) Say(note);
      }
      return result;
    };
  });
  // The whole window is the drawing area, with the controls over it.
  if (options.size) form.resize(options.size->first, options.size->second);
  // Shown first, so that the window is there at once, however long the file
  // takes to read.
  form.show();
  if (!options.scene_path.empty()) form.open_save().OpenFile(options.scene_path, "Open");
}

int RunWindow(int& argc, char** argv, const WindowOptions& options) {
  const OpenedApplication app(argc, argv);
  const QuitOnSignals quit_on_signals;

  std::unique_ptr<TickStats> stats;
  QTimer stats_timer;
  if (options.stats) {
    stats = std::make_unique<TickStats>();
    // A coarse timer may fire 5 % late, and the line would count 105 ticks.
    stats_timer.setTimerType(Qt::PreciseTimer);
    stats_timer.setInterval(1000);
    QObject::connect(&stats_timer, &QTimer::timeout, [&stats] { PrintLine(stats->TakeSecondLine()); });
  }

  int status = ExitCode(ExitStatus::Success);
  {
    Form1 form(stats.get());
    StartWindow(form, options);
    if (stats) stats_timer.start();
    status = QApplication::exec();
    stats_timer.stop();
  }
  if (stats) PrintLine(stats->SummaryLine());
  return status;
}

}  // namespace wireview
