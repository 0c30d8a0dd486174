// The benchmark runner: Google Benchmark's own, plus the ratios between
// benchmarks that only mean something side by side (the projection against a
// plain planar projection of the same points, the frame against its
// projections, the link scan against a bare scan of the words).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the median stands for the benchmark; without, its run.
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        seconds_[name] = run.GetAdjustedRealTime();
        medians_[name] = true;
      } else if (run.run_type == Run::RT_Iteration && !medians_[name]) {
        seconds_[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const std::pair<const char*, const char*> ratios[] = {
        {"BM_ProjectPoint/start", "BM_PlanarProjection/start"},
        {"BM_ProjectPoint/turned", "BM_PlanarProjection/turned"},
        {"BM_RenderFrame/null", "BM_FrameProjectionsOnly"},
        {"BM_RenderFrame/raster/all_threads/real_time", "BM_RenderFrame/raster"},
        {"BM_StandInBunny/raster/one_thread/real_time", "BM_StandInBunny/raster/all_threads/real_time"},
        {"BM_StandInBunny/null/one_thread/real_time", "BM_StandInBunny/null/all_threads/real_time"},
        {"BM_StandInBunny/raster/one_thread/real_time", "BM_StandInBunny/projections_only"},
        {"BM_StandInBunny/null/one_thread/real_time", "BM_StandInBunny/projections_only"},
        {"BM_HundredThousandEdges/raster/one_thread/real_time",
         "BM_HundredThousandEdges/raster/all_threads/real_time"},
        {"BM_LinkScan/64", "BM_BareWordScan/64"},
        {"BM_LinkScan/1024", "BM_BareWordScan/1024"},
        {"BM_LinkScan/8192", "BM_BareWordScan/8192"},
    };
    bool header = false;
    for (auto [a, b] : ratios) {
      const auto ia = seconds_.find(a);
      const auto ib = seconds_.find(b);
      if (ia == seconds_.end() || ib == seconds_.end() || ib->second <= 0) continue;
      if (!header) std::printf("\nratios (time per iteration):\n");
      header = true;
      std::printf("  %-52s / %-52s %8.2f\n", a, b, ia->second / ib->second);
    }
  }

 private:
  std::map<std::string, double> seconds_;
  std::map<std::string, bool> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  // The raster benchmarks draw text, which needs Qt's font machinery.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  char name[] = "wireview_bench";
  char* qt_argv[] = {name, nullptr};
  QGuiApplication app(qt_argc, qt_argv);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
