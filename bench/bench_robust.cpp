// The robust mode's tracking step on 1280 x 720 frames beside the updates of
// OpenCV's CSRT and KCF trackers on the same frames, and the tracker's heap
// for such a stream in each mode.
//
//   BM_RobustStep       the tracking step (tracker_mode 1) alone, as the
//                       tracking thread runs it after its conversion
//   BM_RobustFramePath  the conversion and the step: the thread's whole work
//                       on a frame, the fair figure beside a peer's update,
//                       which takes the colour frame
//   BM_RobustLostStep   the tracking step with the target taken as lost before
//                       every frame: the search around the prediction and one
//                       region of the whole-frame scan, the most a frame costs
//   BM_CSRTUpdate       cv::TrackerCSRT::update
//   BM_KCFUpdate        cv::TrackerKCF::update
//
// Frames: bench/FrameBench.h at 1280 x 720 (the reference footage's own
// size). Every pass over the frames starts afresh from the first ground-truth
// box (the robust mode takes its window from it, a peer's init gets it), and
// the start frame is left out of the timing. All run on one thread
// (cv::setNumThreads(1)) in process CPU time. After the table each figure is
// printed as a share of CSRT's and of KCF's.
//
// Heap: bytes in use (mallinfo2: arena and mapped blocks) from before the
// tracker's start-up to after every frame of a pass, in each mode: the
// tracker's whole state for the stream, the thread's working image of the
// frame included.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <opencv2/core/utility.hpp>
#include <opencv2/tracking.hpp>

#include "Tracker/TrackingStep.h"
#include "bench/FrameBench.h"
#include "bench/PeerUpdate.h"
#include "bench/RatioReporter.h"
#include "head/TargetTrack.h"

namespace {

using namespace frame_bench;

void BM_RobustStep(benchmark::State& state) { TimeFrames(state, Mode::Robust, Timed::Step); }
void BM_RobustFramePath(benchmark::State& state) { TimeFrames(state, Mode::Robust, Timed::ConversionAndStep); }

void BM_RobustLostStep(benchmark::State& state) {
  StepFixture fixture(state, Mode::Robust);
  for (auto _ : state) {
    const cv::Mat& frame = fixture.Next();
    state.PauseTiming();
    HandOver(frame);
    // Lost just now: the loss time-out never ends the search.
    if (targetTrack.state == kTracking || targetTrack.state == kLost) {
      targetTrack.state = kLost;
      fixture.Step().RestartLossTimer(FootageTick());
    }
    state.ResumeTiming();
    fixture.Track();
  }
}

void BM_CSRTUpdate(benchmark::State& state) { PeerUpdate<cv::TrackerCSRT>(state); }
void BM_KCFUpdate(benchmark::State& state) { PeerUpdate<cv::TrackerKCF>(state); }

BENCHMARK(BM_RobustStep)->Args({1280, 720})->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RobustFramePath)->Args({1280, 720})->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RobustLostStep)->Args({1280, 720})->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CSRTUpdate)->Args({1280, 720})->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KCFUpdate)->Args({1280, 720})->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void PrintHeap() {
  const Heap exact = MeasureHeap(Mode::Exact, cv::Size(1280, 720));
  const Heap robust = MeasureHeap(Mode::Robust, cv::Size(1280, 720));
  std::printf(
      "tracker heap for a 1280 x 720 stream over %d frames, MiB after the last frame / most after any frame: "
      "exact mode %.2f / %.2f, robust mode %.2f / %.2f (of which the thread's working image %.2f)\n",
      kFrames, exact.held, exact.largest, robust.held, robust.largest, 1280 * 720 * 3.0 / (1 << 20));
}

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PrintHeap();
  RatioReporter reporter({{"BM_RobustStep", "BM_CSRTUpdate"},
                          {"BM_RobustFramePath", "BM_CSRTUpdate"},
                          {"BM_RobustLostStep", "BM_CSRTUpdate"},
                          {"BM_RobustStep", "BM_KCFUpdate"},
                          {"BM_RobustFramePath", "BM_KCFUpdate"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
