// The viewer window on a generated mesh, with --stats, for measuring the
// window under Xvfb on scenes that are not files of the tree: the bunny-sized
// stand-in (the default), or the two tori of 100,000 edges the big-frame
// benchmarks draw (`--mesh 100k`), or those tori with the faces of their
// quads (`--mesh 100k-faces`), all in view of the start camera, drawn in the
// style the options give.
//
//   wireview_window_standin [--threads N] [--mesh bunny|100k|100k-faces] [--segments fixed|adaptive]
//                           [--hidden show|remove|dash] [--edges all|feature|outline]
//
// Prints the tick statistics on standard error once a second and at exit
// (SIGINT or SIGTERM end it as closing the window does).
#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "../tests/support/meshes.hpp"
#include "app/headless/script.hpp"
#include "app/qt/form1.hpp"
#include "app/tick_stats.hpp"
#include "support/thread_limits.hpp"

namespace {

volatile std::sig_atomic_t stop = 0;
extern "C" void OnSignal(int) { stop = 1; }

}  // namespace

int main(int argc, char** argv) {
  int threads = wireview::AvailableThreads();
  bool hundred_thousand = false;
  bool faces = false;
  wireview::DrawingStyle style;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      const auto count = wireview::ParseThreads(argv[++i]);
      if (!count) {
        std::fprintf(stderr, "wireview_window_standin: bad thread count\n");
        return 2;
      }
      threads = *count;
    } else if (std::strcmp(argv[i], "--mesh") == 0 && i + 1 < argc) {
      const char* mesh = argv[++i];
      faces = std::strcmp(mesh, "100k-faces") == 0;
      hundred_thousand = faces || std::strcmp(mesh, "100k") == 0;
      if (!hundred_thousand && std::strcmp(mesh, "bunny") != 0) {
        std::fprintf(stderr, "wireview_window_standin: the mesh is bunny, 100k or 100k-faces\n");
        return 2;
      }
    } else if (std::strcmp(argv[i], "--hidden") == 0 && i + 1 < argc) {
      const std::string mode = argv[++i];
      style.hidden = mode == "remove" ? wireview::HiddenMode::Remove
                     : mode == "dash" ? wireview::HiddenMode::Dash
                                      : wireview::HiddenMode::Show;
    } else if (std::strcmp(argv[i], "--segments") == 0 && i + 1 < argc) {
      // The stand-ins are built, not imported: ten segments an edge unless
      // told, as a model's are adaptive.
      style.segments = wireview::SegmentsOfWord(argv[++i]);
    } else if (std::strcmp(argv[i], "--edges") == 0 && i + 1 < argc) {
      const std::string mode = argv[++i];
      style.edges = mode == "outline"   ? wireview::EdgeMode::Outline
                    : mode == "feature" ? wireview::EdgeMode::Feature
                                        : wireview::EdgeMode::All;
    }
  }
  QApplication app(argc, argv);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  wireview::TickStats stats;
  QTimer stats_timer;
  stats_timer.setTimerType(Qt::PreciseTimer);
  stats_timer.setInterval(1000);
  QObject::connect(&stats_timer, &QTimer::timeout,
                   [&stats] { std::fprintf(stderr, "%s\n", stats.TakeSecondLine().c_str()); });
  QTimer stop_timer;
  stop_timer.setInterval(50);
  QObject::connect(&stop_timer, &QTimer::timeout, [] {
    if (stop != 0) QCoreApplication::quit();
  });

  int status = 0;
  {
    wireview::Form1 form(&stats);
    form.viewer().SetThreads(threads);
    form.viewer().SetDrawingStyle(style);
    form.viewer().Load(wireview::testing::AsScene(faces ? wireview::testing::HundredThousandEdgesWithFaces()
                                                  : hundred_thousand
                                                      ? wireview::testing::HundredThousandEdges()
                                                      : wireview::testing::BunnySizedStandIn()));
    form.show();
    stats_timer.start();
    stop_timer.start();
    status = QApplication::exec();
  }
  std::fprintf(stderr, "%s\n", stats.SummaryLine().c_str());
  return status;
}
