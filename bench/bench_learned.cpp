// The learned mode's tracking step on 1280 x 720 frames beside the network as
// published (learned_reference = 1) and OpenCV's CSRT update on the same
// frames, and the tracker's heap for such a stream.
//
//   BM_LearnedStep           the tracking step (tracker_mode 2) alone, as the
//                            tracking thread runs it after its conversion
//   BM_LearnedFramePath      the conversion and the step: the thread's whole
//                            work on a frame
//   BM_LearnedReferenceStep  the step with learned_reference = 1: the
//                            published tracker's run, every box taken
//   BM_LearnedLostStep       the step with the target taken as lost before
//                            every frame and its box moved half the frame
//                            across from the target's start: the search about
//                            the prediction
//                            and, every other frame, one tile of the whole
//                            frame (the re-detection frames, apart from the
//                            tracked ones); `tracking` is the share found again
//   BM_CSRTUpdate            cv::TrackerCSRT::update
//
// Frames and passes as in bench_robust (bench/FrameBench.h): each pass starts
// afresh from the first ground-truth box, its start frame untimed; one thread
// (cv::setNumThreads(1)), process CPU time. The network is read when a
// benchmark's mode starts, before its timing. After the table each figure is
// printed as a share of its peer's.
//
// Heap: as bench_robust's (bench/FrameBench.h MeasureHeap), the network's
// weights and working buffers included.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <opencv2/core/utility.hpp>
#include <opencv2/tracking.hpp>

#include "Tracker/TrackingStep.h"
#include "bench/FrameBench.h"
#include "bench/PeerUpdate.h"
#include "bench/RatioReporter.h"
#include "head/TargetTrack.h"
#include "settings/ParameterSet.h"

namespace {

using namespace frame_bench;

void BM_LearnedStep(benchmark::State& state) { TimeFrames(state, Mode::Learned, Timed::Step); }
void BM_LearnedFramePath(benchmark::State& state) { TimeFrames(state, Mode::Learned, Timed::ConversionAndStep); }
void BM_LearnedReferenceStep(benchmark::State& state) { TimeFrames(state, Mode::LearnedReference, Timed::Step); }

void BM_LearnedLostStep(benchmark::State& state) {
  StepFixture fixture(state, Mode::Learned);
  // Half the frame across from where the target starts (it drifts little over a pass).
  const cv::Rect start = Frames(state).box;
  const int awayCol = (start.x + start.width / 2 + fixture.Width() / 2) % fixture.Width();
  int found = 0;
  for (auto _ : state) {
    const cv::Mat& frame = fixture.Next();
    state.PauseTiming();
    HandOver(frame);
    // Lost just now (the loss time-out never ends the search), and where the
    // target is not: a search about the prediction alone would find it again
    // at once and never search the frame.
    if (targetTrack.state == kTracking || targetTrack.state == kLost) {
      targetTrack.state = kLost;
      fixture.Step().RestartLossTimer(FootageTick());
      fixture.Step().Mode().Nudge({}, 0, awayCol - parameters.tracking_col);
    }
    state.ResumeTiming();
    fixture.Track();
    found += targetTrack.published.state == kTracking;
  }
  CountTracking(state, found);
}

void BM_CSRTUpdate(benchmark::State& state) { PeerUpdate<cv::TrackerCSRT>(state); }

BENCHMARK(BM_LearnedStep)->Args({1280, 720})->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LearnedFramePath)->Args({1280, 720})->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LearnedReferenceStep)->Args({1280, 720})->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LearnedLostStep)->Args({1280, 720})->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CSRTUpdate)->Args({1280, 720})->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void PrintHeap() {
  const Heap learned = MeasureHeap(Mode::Learned, cv::Size(1280, 720));
  std::printf(
      "tracker heap for a 1280 x 720 stream over %d frames, MiB after the last frame / most after any frame: "
      "learned mode %.2f / %.2f (of which the thread's working image %.2f)\n",
      kFrames, learned.held, learned.largest, 1280 * 720 * 3.0 / (1 << 20));
}

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PrintHeap();
  RatioReporter reporter({{"BM_LearnedStep", "BM_CSRTUpdate"},
                          {"BM_LearnedStep", "BM_LearnedReferenceStep"},
                          {"BM_LearnedLostStep", "BM_LearnedReferenceStep"},
                          {"BM_LearnedFramePath", "BM_CSRTUpdate"},
                          {"BM_LearnedLostStep", "BM_CSRTUpdate"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
