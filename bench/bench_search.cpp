// SearchTarget on a 704 x 576 frame against the library's calcOpticalFlowPyrLK
// doing the same work: the 25 starts of the grid, each tracked from the query
// point with the same window, levels and criteria. Both run on one thread
// (cv::setNumThreads(1)) and are timed in process CPU time, so the figures
// compare work, not the machine's load. Frames: a recorded sequence scaled to
// 704 x 576 (see testkit/SearchImages.h), else synthetic texture.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <opencv2/video/tracking.hpp>

#include "Tracker/KLTracker.h"
#include "bench/RatioReporter.h"
#include "settings/ParameterSet.h"
#include "testkit/SearchImages.h"

namespace {

// Two frames of equal size and the query point in the first, as x = column, y = row.
struct Pair {
  cv::Mat first, second;
  cv::Point point;
};

// The static is filled on the first call, so the benchmarks share the same images and the source
// is printed once. Each benchmark calls this before its loop, which keeps loading and scaling out
// of the timing.
const Pair& Frames() {
  static const Pair pair = [] {
    const cv::Size size(704, 576);
    Pair p;
    for (const auto& frames : search_images::Sequences()) {
      // A pair needs two frames; a shorter sequence is passed over for the next one.
      if (frames.size() < 2) continue;
      cv::resize(search_images::LoadFrame(frames[0]), p.first, size, 0, 0, cv::INTER_AREA);
      cv::resize(search_images::LoadFrame(frames[1]), p.second, size, 0, 0, cv::INTER_AREA);
      std::printf("frames: %s and the next, scaled to 704 x 576\n", frames[0].string().c_str());
      break;
    }
    // Still empty when no sequence had two frames.
    if (p.first.empty()) {
      p.first = search_images::Textured(size, 1);
      p.second = search_images::Shifted(p.first, cv::Point2f(2.3f, -1.6f));
      std::printf("frames: synthetic texture shifted by (2.3, -1.6)\n");
    }
    // The frame's centre, column 352 and row 288.
    p.point = cv::Point(size.width / 2, size.height / 2);
    return p;
  }();
  return pair;
}

void BM_SearchTarget(benchmark::State& state) {
  ResetParameters();
  const int windowBound = static_cast<int>(parameters.window_width);
  const Pair& p = Frames();
  for (auto _ : state) {
    // Set anew in each iteration, so that each search starts from the same point.
    int row = p.point.y, col = p.point.x;
    benchmark::DoNotOptimize(SearchTarget(p.first, p.second, windowBound, row, col, true));
  }
}

void BM_SearchWholeFramePyramids(benchmark::State& state) {
  ResetParameters();
  const Pair& p = Frames();
  const std::vector<cv::Point2f> query{cv::Point2f(p.point)};
  std::vector<uchar> status;
  for (auto _ : state) {
    // Inside the loop, so making the grid counts towards this figure; BM_LibraryPyrLK makes its
    // grid once, before timing.
    MakeCandidateGrid(kCandidateCount, query[0], parameters.search_width);
    TrackPyrLKManyWholeFrame(p.first, p.second, query, status, cv::noArray(),
                             ManySearchSettings{.winSide = parameters.search_height,
                                                .windowBound = static_cast<int>(parameters.window_width)});
  }
}

void BM_LibraryPyrLK(benchmark::State& state) {
  ResetParameters();
  const Pair& p = Frames();
  MakeCandidateGrid(kCandidateCount, cv::Point2f(p.point), parameters.search_width);
  // The library pairs query points and starts one to one, so the single point is repeated for each
  // start.
  const std::vector<cv::Point2f> query(kCandidateCount, cv::Point2f(p.point));
  const std::vector<cv::Point2f> starts = candidates.points;
  const int side = parameters.search_height;
  std::vector<uchar> status;
  std::vector<float> error;
  for (auto _ : state) {
    // With OPTFLOW_USE_INITIAL_FLOW the call reads its starts from next and overwrites them with
    // the results. Without a fresh copy, later iterations would start from points already
    // converged and do less work.
    std::vector<cv::Point2f> next = starts;
    // The maximum level 3 counts from 0: up to four levels, 704 x 576 down to 88 x 72. Each level
    // stops after 20 iterations or once a step is below 0.03 pixels.
    cv::calcOpticalFlowPyrLK(p.first, p.second, query, next, status, error, cv::Size(side, side), 3,
                             cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 20, 0.03),
                             cv::OPTFLOW_USE_INITIAL_FLOW, 1e-3);
    benchmark::DoNotOptimize(next.data());
  }
}

BENCHMARK(BM_SearchTarget)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchWholeFramePyramids)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryPyrLK)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Both searches are set against the library's time; a ratio below 1 means less CPU time than the
  // library took.
  RatioReporter reporter({{"BM_SearchTarget", "BM_LibraryPyrLK"}, {"BM_SearchWholeFramePyramids", "BM_LibraryPyrLK"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
