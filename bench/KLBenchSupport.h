#pragma once

// What several benchmarks share: the bare-parse baseline and a main() that
// gives Qt its application object.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Parses a file with libxml2's SAX2 push parser, fed as the readers feed it,
// with handlers that do nothing: the floor of any reader built on it.
inline void KLBareXmlParse(const QString& path) {
  QFile input(path);
  if (!input.open(QIODevice::ReadOnly)) return;
  xmlSAXHandler handler;
  std::memset(&handler, 0, sizeof handler);
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                              const xmlChar**) {};
  handler.characters = [](void*, const xmlChar*, int) {};
  QByteArray block(1 << 18, Qt::Uninitialized);
  qint64 got = input.read(block.data(), 4);
  xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, nullptr, block.constData(), static_cast<int>(got), nullptr);
  while ((got = input.read(block.data(), block.size())) > 0) xmlParseChunk(context, block.constData(), static_cast<int>(got), 0);
  xmlParseChunk(context, nullptr, 0, 1);
  xmlFreeParserCtxt(context);
}

// Pairs of benchmarks compared in one run: after the usual report, a table
// gives, for each argument both ran with, the time per iteration of each
// side (the least over repetitions) and their ratio: CPU time, or wall-clock
// time where the work runs on other threads.
struct KLBenchRatio {
  std::string label;        // what the row stands for
  std::string measured;     // the benchmark's name, without "/argument"
  std::string baseline;     // what it is compared with
  bool wallClock = false;
};

// Prints what the usual reporter (--benchmark_format) prints, then the
// ratios.
class KLRatioReporter : public benchmark::BenchmarkReporter {
 public:
  explicit KLRatioReporter(std::vector<KLBenchRatio> ratios)
      : inner_(benchmark::CreateDefaultDisplayReporter()), ratios_(std::move(ratios)) {}

  bool ReportContext(const Context& context) override {
    inner_->SetOutputStream(&GetOutputStream());
    inner_->SetErrorStream(&GetErrorStream());
    return inner_->ReportContext(context);
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    inner_->ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      // Milliseconds per iteration, whatever unit the benchmark prints in.
      const double scale = benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                           benchmark::GetTimeUnitMultiplier(run.time_unit);
      const Times ms{run.GetAdjustedCPUTime() * scale, run.GetAdjustedRealTime() * scale};
      const std::pair<std::string, std::string> key{run.run_name.function_name, run.run_name.args};
      auto [it, added] = times_.try_emplace(key, ms);
      if (added) {
        order_.push_back(key);
      } else {
        it->second.cpu = std::min(it->second.cpu, ms.cpu);
        it->second.wall = std::min(it->second.wall, ms.wall);
      }
    }
  }

  void Finalize() override {
    inner_->Finalize();
    std::ostream& out = GetOutputStream();
    bool header = false;
    char line[256];
    for (const KLBenchRatio& ratio : ratios_) {
      for (const auto& key : order_) {
        if (key.first != ratio.measured) continue;
        const auto found = times_.find({ratio.baseline, key.second});
        if (found == times_.end()) continue;
        const double measured = ratio.wallClock ? times_.at(key).wall : times_.at(key).cpu;
        const double baseline = ratio.wallClock ? found->second.wall : found->second.cpu;
        if (!header) {
          std::snprintf(line, sizeof line, "\n%-62s %9s %12s %12s %8s\n", "Compared (time per iteration)", "argument",
                        "measured ms", "baseline ms", "ratio");
          out << line;
          header = true;
        }
        const std::string label = ratio.label + (ratio.wallClock ? " (wall clock)" : " (CPU)");
        std::snprintf(line, sizeof line, "%-62s %9s %12.1f %12.1f %7.2fx\n", label.c_str(), key.second.c_str(),
                      measured, baseline, baseline > 0 ? measured / baseline : 0.0);
        out << line;
      }
    }
    out.flush();
  }

 private:
  benchmark::BenchmarkReporter* inner_;  // the library's, not owned
  std::vector<KLBenchRatio> ratios_;
  struct Times {
    double cpu;
    double wall;
  };
  std::map<std::pair<std::string, std::string>, Times> times_;
  std::vector<std::pair<std::string, std::string>> order_;  // as they ran
};

// Runs the benchmarks given on the command line, then prints the ratios.
inline void KLRunBenchmarks(int* argc, char** argv, std::vector<KLBenchRatio> ratios = {}) {
  benchmark::Initialize(argc, argv);
  KLRatioReporter reporter(std::move(ratios));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}

// A benchmark main() with a Qt application object for the code under test;
// the arguments are the ratios to print (KLBenchRatio), if any.
#define KL_BENCHMARK_MAIN(...)                        \
  int main(int argc, char** argv) {                   \
    QCoreApplication application(argc, argv);         \
    KLRunBenchmarks(&argc, argv, {__VA_ARGS__});      \
    return 0;                                         \
  }
