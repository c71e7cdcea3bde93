// A console reporter that keeps the median real time of every benchmark and, at the end, prints
// ours / peer for the pairs a program names. Peers timed outside the benchmark library (another
// program's own timing) are added by name.
//
// Every bench program and scripts/bench.sh print their ratios one way, so a reader scans one
// column: our time over the peer's, 1.00 = as fast as the peer, lower is faster (a rate is
// compared as the time it stands for), with the goal beside it where there is one.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct PeerPair {
  const char* ours;
  const char* peer;
  const char* label;
  const char* goal = nullptr;  // e.g. "<= 1.00"
};

inline void PrintPeerRatioHeading() {
  std::printf("\nmedian times, ours / peer (1.00 = as fast, lower is faster):\n");
}

// One ratio line from our time and the peer's in the same unit; "missing" when either did not run.
inline void PrintPeerRatio(const char* label, double ours, double peer, const char* goal = nullptr) {
  const char* goalText = goal ? "goal " : "";
  if (ours > 0 && peer > 0) {
    // Two significant digits where two decimals would print a far faster figure as 0.00.
    const double ratio = ours / peer;
    std::printf(ratio < 0.01 ? "  %-50s %7.2g  %s%s\n" : "  %-50s %7.2f  %s%s\n", label, ratio, goalText,
                goal ? goal : "");
  } else {
    std::printf("  %-50s %7s\n", label, "missing");
  }
}

class PeerRatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit PeerRatioReporter(std::vector<PeerPair> pairs, std::vector<std::string> counters = {})
      : m_Pairs(std::move(pairs)), m_Counters(std::move(counters)) {}

  // A peer's median time in the unit of the benchmarks it is set beside.
  void AddPeerTime(const std::string& name, double time) { m_Medians[name] = time; }

  // The median real time a benchmark reported, in its unit; 0 when it did not run.
  double Median(const std::string& name) const {
    auto found = m_Medians.find(name);
    return found == m_Medians.end() ? 0 : found->second;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // A skipped benchmark (its input or peer program missing) has no figure: "missing", not 0.
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const std::string name =
          run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
      m_Medians[name] = run.GetAdjustedRealTime();
      for (const std::string& counter : m_Counters) {
        auto found = run.counters.find(counter);
        if (found != run.counters.end()) m_Rates[name + " " + counter] = found->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (!m_Rates.empty()) {
      std::printf("\nmedian rates:\n");
      for (const auto& [name, rate] : m_Rates) std::printf("  %-50s %.4g\n", name.c_str(), rate);
    }
    if (m_Pairs.empty()) return;  // a program that sets its figures beside the peer's itself
    PrintPeerRatioHeading();
    for (const PeerPair& pair : m_Pairs)
      PrintPeerRatio(pair.label, Median(pair.ours), Median(pair.peer), pair.goal);
  }

 private:
  std::vector<PeerPair> m_Pairs;
  std::vector<std::string> m_Counters;
  std::map<std::string, double> m_Medians;
  std::map<std::string, double> m_Rates;
};

// Runs the benchmarks given on the command line through a PeerRatioReporter.
inline int RunWithPeerRatios(int argc, char** argv, PeerRatioReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

// The median wall time of `times` runs, for peers that are whole programs timed from outside.
template <class F>
double MedianSeconds(F run, int32_t times) {
  std::vector<double> seconds;
  for (int32_t i = 0; i < times; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}
