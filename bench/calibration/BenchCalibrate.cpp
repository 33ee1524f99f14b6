// The calibration fit on one 49-point run and on ten such runs accumulated in
// measure.out, with the process's peak resident memory after each.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <iostream>
#include <sstream>

#include "calibration/CalibrationFit.h"
#include "calibration/SyntheticCamera.h"

namespace {

double PeakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A working directory whose measure.out holds `runs` runs of 49 points.
class MeasuredRuns {
 public:
  explicit MeasuredRuns(int runs) : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "orbivex_bench_XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    for (int i = 0; i < runs; ++i) WriteSyntheticRun(CameraTruth{800, 790, 0, 24, -16}, 49, 0.0, 0.5, 12.5);
  }
  ~MeasuredRuns() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

void BM_Calibrate(benchmark::State& state) {
  const int runs = static_cast<int>(state.range(0));
  const int model = static_cast<int>(state.range(1));
  MeasuredRuns measured(runs);
  std::ostringstream diagnostics;  // the fit's progress lines, kept out of the table
  std::streambuf* out = std::cerr.rdbuf(diagnostics.rdbuf());
  int result = 0;
  CalibrationResult fit;
  for (auto _ : state) {
    result = Calibrate(model, fit);
    diagnostics.str("");
  }
  std::cerr.rdbuf(out);
  if (result != 0) state.SkipWithError("Calibrate failed");
  state.counters["points"] = fit.N;
  state.counters["pairs"] = fit.P;
  state.counters["k11"] = fit.k11;
  state.counters["peak_MB"] = PeakResidentMegabytes();
}

BENCHMARK(BM_Calibrate)
    ->ArgNames({"runs", "model"})
    ->Args({1, 7})
    ->Args({1, 5})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Ten and twenty accumulated runs (490 and 980 points): one iteration is seconds.
BENCHMARK(BM_Calibrate)
    ->ArgNames({"runs", "model"})
    ->Args({10, 7})
    ->Args({20, 7})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
