#include "app/qt/window_main.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>

#include "app/qt/form1.hpp"
#include "app/qt/tick_stats.hpp"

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

}  // namespace

int RunWindow(int& argc, char** argv, const WindowOptions& options) {
  QApplication app(argc, argv);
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

  int status = 0;
  {
    Form1 form(stats.get());
    form.viewer().SetThreads(options.threads);
    form.show();
    if (stats) stats_timer.start();
    status = QApplication::exec();
    stats_timer.stop();
  }
  if (stats) PrintLine(stats->SummaryLine());
  return status;
}

}  // namespace wireview
