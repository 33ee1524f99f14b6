#pragma once
// The console table, then each benchmark's CPU time as a share of a peer's
// measured in the same run ("BM_A / BM_B = 0.123"). With
// --benchmark_repetitions a benchmark's figure is its median aggregate; else
// its one run. Benchmarks are named by function, without their arguments.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Pairs of (benchmark, peer).
  explicit RatioReporter(std::vector<std::pair<std::string, std::string>> ratios) : ratios_(std::move(ratios)) {}
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  std::vector<std::pair<std::string, std::string>> ratios_;
  std::map<std::string, double> single_;  // CPU time of a benchmark's last plain run
  std::map<std::string, double> median_;  // and of its median aggregate
};
