// The benchmark runner: Google Benchmark's own, plus
//   - a summary of every benchmark as the median and the range (lowest to
//     highest) of its repetitions, per iteration and per item, and
//   - the ratios between benchmarks that only mean something side by side (the
//     projection against a plain planar projection of the same points, the
//     frame against its projections, the link scan against a bare scan of the
//     words, the scene's native text against its binary form), each repetition of one divided by the same
//     repetition of the other, given as the median and the range of those quotients.
// The ratios also go into the JSON output (--benchmark_out), as entries named
// "ratio/A/B" whose counters are ratio, ratio_min and ratio_max.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Run = benchmark::BenchmarkReporter::Run;

constexpr std::pair<const char*, const char*> kRatios[] = {
    {"BM_ProjectPoint/start", "BM_PlanarProjection/start"},
    {"BM_ProjectPoint/turned", "BM_PlanarProjection/turned"},
    {"BM_ProjectPoints/start", "BM_PlanarProjection/start"},
    {"BM_ProjectPoints/turned", "BM_PlanarProjection/turned"},
    {"BM_ProjectPoints/start_in_tens", "BM_PlanarProjection/start"},
    {"BM_ProjectPoints/start_one_by_one", "BM_ProjectPoints/start"},
    {"BM_ProjectPoints/turned_one_by_one", "BM_ProjectPoints/turned"},
    {"BM_RenderFrame/null", "BM_FrameProjectionsOnly"},
    {"BM_RenderFrame/raster/all_threads/real_time", "BM_RenderFrame/raster"},
    {"BM_Bunny/raster/one_thread/real_time", "BM_Bunny/raster/all_threads/real_time"},
    {"BM_Bunny/null/one_thread/real_time", "BM_Bunny/null/all_threads/real_time"},
    {"BM_Bunny/raster/one_thread/real_time", "BM_Bunny/projections_only"},
    {"BM_Bunny/null/one_thread/real_time", "BM_Bunny/projections_only"},
    {"BM_HundredThousandEdges/raster/one_thread/real_time",
     "BM_HundredThousandEdges/raster/all_threads/real_time"},
    {"BM_MillionEdgeObj/viewer/iterations:3/real_time",
     "BM_MillionEdgeObj/library_raw/iterations:3/real_time"},
    {"BM_LineDrawing/hundred_thousand_edges/remove/all_threads/real_time",
     "BM_LineDrawing/hundred_thousand_edges/show/all_threads/real_time"},
    {"BM_LineDrawing/hundred_thousand_edges/dash/all_threads/real_time",
     "BM_LineDrawing/hundred_thousand_edges/show/all_threads/real_time"},
    {"BM_LineDrawing/bunny/remove/all_threads/real_time", "BM_LineDrawing/bunny/show/all_threads/real_time"},
    {"BM_LineDrawing/million_edge_sphere/remove/all_threads/real_time",
     "BM_LineDrawing/million_edge_sphere/show/all_threads/real_time"},
    {"BM_LineDrawing/million_edge_sphere/outline_remove/all_threads/real_time",
     "BM_LineDrawing/million_edge_sphere/show/all_threads/real_time"},
    {"BM_MillionEdgeSvg/remove/iterations:3/real_time", "BM_MillionEdgeSvg/show/iterations:3/real_time"},
    {"BM_MillionEdgePicture/thumbnail/iterations:3/real_time",
     "BM_MillionEdgeObj/viewer/iterations:3/real_time"},
    {"BM_LinkScan/64", "BM_BareTargetScan/64"},
    {"BM_LinkScan/1024", "BM_BareTargetScan/1024"},
    {"BM_LinkScan/8192", "BM_BareTargetScan/8192"},
    {"BM_SceneWrite/text", "BM_SceneWrite/binary"},
    {"BM_SceneRead/text", "BM_SceneRead/binary"},
};

// A median and the range of a set of values.
struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
};

std::optional<Spread> SpreadOf(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return Spread{median, values.front(), values.back()};
}

double Nanoseconds(const Run& run) {
  switch (run.time_unit) {
    case benchmark::kNanosecond: return run.GetAdjustedRealTime();
    case benchmark::kMicrosecond: return run.GetAdjustedRealTime() * 1e3;
    case benchmark::kMillisecond: return run.GetAdjustedRealTime() * 1e6;
    case benchmark::kSecond: return run.GetAdjustedRealTime() * 1e9;
  }
  return run.GetAdjustedRealTime();
}

// What the repetitions of each benchmark measured, in nanoseconds.
struct Measured {
  std::vector<double> per_iteration;
  std::vector<double> per_item;  // from items_per_second, or a per_primitive counter
  std::optional<double> median;  // the median aggregate, when only aggregates are reported
};

class Collector {
 public:
  void Add(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.str();
      if (measured_.find(name) == measured_.end()) order_.push_back(name);
      Measured& m = measured_[name];
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") m.median = Nanoseconds(run);
        continue;
      }
      m.per_iteration.push_back(Nanoseconds(run));
      // A per_primitive counter (seconds per dot or segment) says what an
      // item is where items_per_second counts something else.
      if (const auto primitive = run.counters.find("per_primitive"); primitive != run.counters.end()) {
        m.per_item.push_back(primitive->second.value * 1e9);
      } else if (const auto items = run.counters.find("items_per_second");
                 items != run.counters.end() && items->second.value > 0) {
        m.per_item.push_back(1e9 / items->second.value);
      }
    }
  }

  // The quotients of two benchmarks, repetition by repetition; with only
  // medians reported, the quotient of the medians.
  std::optional<Spread> Ratio(const std::string& a, const std::string& b) const {
    const auto ia = measured_.find(a);
    const auto ib = measured_.find(b);
    if (ia == measured_.end() || ib == measured_.end()) return std::nullopt;
    const Measured& ma = ia->second;
    const Measured& mb = ib->second;
    if (!ma.per_iteration.empty() && ma.per_iteration.size() == mb.per_iteration.size()) {
      std::vector<double> quotients;
      for (std::size_t i = 0; i < ma.per_iteration.size(); ++i) {
        if (mb.per_iteration[i] > 0) quotients.push_back(ma.per_iteration[i] / mb.per_iteration[i]);
      }
      return SpreadOf(quotients);
    }
    if (ma.median && mb.median && *mb.median > 0) return Spread{*ma.median / *mb.median, 0, 0};
    return std::nullopt;
  }

  const std::vector<std::string>& order() const { return order_; }
  const Measured& at(const std::string& name) const { return measured_.at(name); }

 private:
  std::map<std::string, Measured> measured_;
  std::vector<std::string> order_;
};

std::string Time(double ns) {
  char text[32];
  if (ns >= 1e6) {
    std::snprintf(text, sizeof text, "%.3g ms", ns / 1e6);
  } else if (ns >= 1e3) {
    std::snprintf(text, sizeof text, "%.3g us", ns / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.3g ns", ns);
  }
  return text;
}

std::string Range(const Spread& s, bool times) {
  if (!times) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f  (%.2f to %.2f)", s.median, s.low, s.high);
    return text;
  }
  return Time(s.median) + "  (" + Time(s.low) + " to " + Time(s.high) + ")";
}

// The console: only the aggregates of repeated benchmarks are shown (every
// repetition goes to the JSON file), then the summary and the ratios.
class ConsoleSummary : public benchmark::ConsoleReporter {
 public:
  explicit ConsoleSummary(Collector& collector) : collector_(collector) {}

  // Debian's libbenchmark is built without NDEBUG, so the library calls
  // itself a debug build and says timings may be affected. They are not: the
  // timed loop is compiled from the library's header into this Release
  // program; only the library's own checks, outside the loop, stay in. The
  // line is left out here (the JSON context still records the build type).
  bool ReportContext(const Context& context) override {
    name_field_width_ = context.name_field_width;
    printed_header_ = false;
    prev_counters_.clear();
    std::ostringstream text;
    PrintBasicContext(&text, context);
    std::istringstream lines(text.str());
    for (std::string line; std::getline(lines, line);) {
      if (line.find("Library was built as DEBUG") == std::string::npos) GetErrorStream() << line << "\n";
    }
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    collector_.Add(runs);
    std::vector<Run> shown;
    for (const Run& run : runs) {
      if (run.repetitions <= 1 || run.run_type == Run::RT_Aggregate) shown.push_back(run);
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nmedian (lowest to highest) over the repetitions, real time:\n");
    for (const std::string& name : collector_.order()) {
      const Measured& m = collector_.at(name);
      if (const auto per_iteration = SpreadOf(m.per_iteration)) {
        std::printf("  %-28s %s per iteration", name.c_str(), Range(*per_iteration, true).c_str());
        if (const auto per_item = SpreadOf(m.per_item)) {
          std::printf(", %s per item", Range(*per_item, true).c_str());
        }
        std::printf("\n");
      } else if (m.median) {
        std::printf("  %-28s %s per iteration\n", name.c_str(), Time(*m.median).c_str());
      }
    }
    bool header = false;
    for (const auto& [a, b] : kRatios) {
      const auto ratio = collector_.Ratio(a, b);
      if (!ratio) continue;
      if (!header) std::printf("\nratios, repetition by repetition (real time per iteration):\n");
      header = true;
      std::printf("  %-26s / %-28s %s\n", a, b, Range(*ratio, false).c_str());
    }
  }

 private:
  Collector& collector_;
};

// The JSON file, with the ratios as entries of their own.
class JsonWithRatios : public benchmark::JSONReporter {
 public:
  explicit JsonWithRatios(Collector& collector) : collector_(collector) {}

  void Finalize() override {
    std::vector<Run> ratios;
    for (const auto& [a, b] : kRatios) {
      const auto ratio = collector_.Ratio(a, b);
      if (!ratio) continue;
      Run run;
      run.run_name.function_name = std::string("ratio/") + a + "/" + b;
      run.family_index = -1;  // of no family: not a benchmark that ran
      run.per_family_instance_index = 0;
      run.run_type = Run::RT_Iteration;
      run.repetition_index = 0;
      run.threads = 1;
      run.iterations = 1;
      run.repetitions = static_cast<std::int64_t>(collector_.at(a).per_iteration.size());
      run.report_label = std::string(a) + " / " + b;
      run.counters["ratio"] = benchmark::Counter(ratio->median);
      run.counters["ratio_min"] = benchmark::Counter(ratio->low);
      run.counters["ratio_max"] = benchmark::Counter(ratio->high);
      ratios.push_back(std::move(run));
    }
    if (!ratios.empty()) JSONReporter::ReportRuns(ratios);
    JSONReporter::Finalize();
  }

 private:
  Collector& collector_;
};

// Whether the command line asks for a JSON file (--benchmark_out, in the
// default format or --benchmark_out_format=json).
bool WantsJsonFile(int argc, char** argv) {
  bool out = false;
  bool json = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.rfind("--benchmark_out=", 0) == 0) out = true;
    if (arg.rfind("--benchmark_out_format=", 0) == 0) json = arg == "--benchmark_out_format=json";
  }
  return out && json;
}

}  // namespace

int main(int argc, char** argv) {
  // The raster benchmarks draw text, which needs Qt's font machinery.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  char name[] = "wireview_bench";
  char* qt_argv[] = {name, nullptr};
  QGuiApplication app(qt_argc, qt_argv);

  const bool json = WantsJsonFile(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  ConsoleSummary console(collector);
  if (json) {
    JsonWithRatios file(collector);
    benchmark::RunSpecifiedBenchmarks(&console, &file);
  } else {
    benchmark::RunSpecifiedBenchmarks(&console);
  }
  benchmark::Shutdown();
  return 0;
}
