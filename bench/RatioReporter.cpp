/*
 * Collects CPU times by function name while the console table is printed, then prints the ratios
 * once all runs are in.
 */
#include "bench/RatioReporter.h"

#include <cstdio>

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    const std::string& name = run.run_name.function_name;
    if (run.run_type == Run::RT_Iteration) {
      // A later run under the same name replaces the earlier one.
      single_[name] = run.GetAdjustedCPUTime();
    } else if (run.aggregate_name == "median") {
      median_[name] = run.GetAdjustedCPUTime();
    }
  }
  ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  // Zero stands for a benchmark that did not run, for instance one filtered out; its ratios are
  // then skipped.
  const auto figure = [this](const std::string& name) {
    const auto median = median_.find(name);
    if (median != median_.end()) return median->second;
    const auto single = single_.find(name);
    return single != single_.end() ? single->second : 0.0;
  };
  for (const auto& [name, peer] : ratios_) {
    const double mine = figure(name), theirs = figure(peer);
    if (mine > 0 && theirs > 0) std::printf("%s / %s = %.3f\n", name.c_str(), peer.c_str(), mine / theirs);
  }
}
