// The tracker's whole frame path on 704 x 576 frames, and how long the head
// waits for its report.
//
//   BM_ColourConversions  the tracking thread's two whole-frame conversions
//                         (blue-green-red to grey, grey to three channels)
//   BM_TrackFrame         the tracking step alone: requests, prediction,
//                         template paste, search, threshold, angles,
//                         publication, copy into the previous frame
//   BM_FramePath          both, as the tracking thread runs them per frame
//   BM_ReportLatency      from OfferFrame to MSG_TARGET_ANGLES leaving through
//                         the transmit hook, with the tracking and status
//                         threads running (real time); the counter
//                         track_report_ms is the same to MSG_TRACK_REPORT
//
// Frames (bench/FrameBench.h): the first 40 of a recorded sequence at
// 704 x 576, and at its own 1280 x 720 for comparison, tracked from its
// ground-truth centre.
// Each pass over the frames starts tracking afresh; the start frame (template
// taken, no search) is left out of the timing. The counter `tracking` is the
// share of timed frames that ended in state 2. The first three run on one
// thread (cv::setNumThreads(1)) in process CPU time, as bench_search does; the
// search's cost against the library's calcOpticalFlowPyrLK is bench_search's.

#include <benchmark/benchmark.h>
#include <poll.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <opencv2/core/utility.hpp>

#include "Tracker/Acquisition.h"
#include "Tracker/TrackingStep.h"
#include "Tracker/TrackingThread.h"
#include "bench/FrameBench.h"
#include "head/Commands.h"
#include "head/HeadMessages.h"
#include "head/StatusThread.h"
#include "head/TargetTrack.h"
#include "platform/Event.h"
#include "platform/Tick.h"
#include "settings/ParameterSet.h"
#include "video/FrameBuffers.h"

namespace {

using namespace frame_bench;

void BM_ColourConversions(benchmark::State& state) {
  StepFixture fixture(state, Mode::Exact);
  for (auto _ : state) LoadCurrentFrame(fixture.Next());
}

void BM_TrackFrame(benchmark::State& state) { TimeFrames(state, Mode::Exact, Timed::Step); }
void BM_FramePath(benchmark::State& state) { TimeFrames(state, Mode::Exact, Timed::ConversionAndStep); }

// ---------------------------------------------------------------------------
// Report latency through the real threads.

using Clock = std::chrono::steady_clock;
std::atomic<int64_t> anglesAt{0};  // steady-clock ns of the frame's first message, 0 until sent
std::atomic<int64_t> reportAt{0};
Event reportSent;

int64_t Now() { return Clock::now().time_since_epoch().count(); }

// The track report follows the angles of the same frame; one before them
// would be a periodic report and is not counted.
void RecordTransmission(const CANMessage& m) {
  if (m.GetId() == MSG_TARGET_ANGLES && anglesAt == 0) anglesAt = Now();
  if (m.GetId() == MSG_TRACK_REPORT && anglesAt != 0 && reportAt == 0) {
    reportAt = Now();
    reportSent.Set();
  }
}

void WaitUntilTrackerIdle() {
  pollfd ready{frameBuffers.readyEvent->Fd(), POLLIN, 0};
  while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

// Hands the frame over and returns when its track report has left.
void HandOver(const cv::Mat& frame, int64_t& offeredAt) {
  WaitUntilTrackerIdle();
  AdvanceFootageClock();
  anglesAt = 0;
  reportAt = 0;
  reportSent.TryConsume();
  offeredAt = Now();
  OfferFrame(frame.rows, frame.cols, 0, frame.data);
  reportSent.Wait(-1);
}

void BM_ReportLatency(benchmark::State& state) {
  const Footage& f = Frames(state);
  ResetTracker();
  parameters.tracking_row = f.start.y;
  parameters.tracking_col = f.start.x;
  SetTickSource(&FootageTick);
  RegisterTransmitHook(&RecordTransmission);
  StartStatusThread();
  StartTrackingThread();
  // The process's first frame picks the target and starts tracking; a later run starts it itself.
  if (targetPicked) RestartTracking(f, Mode::Exact);
  int64_t offeredAt = 0;
  HandOver(f.frames[0], offeredAt);
  size_t index = 1;
  double reportSeconds = 0;
  int tracked = 0;
  for (auto _ : state) {
    if (index % kFrames == 0) {
      RestartTracking(f, Mode::Exact);
      HandOver(f.frames[0], offeredAt);
      ++index;
    }
    HandOver(f.frames[index++ % kFrames], offeredAt);
    state.SetIterationTime(static_cast<double>(anglesAt - offeredAt) * 1e-9);
    reportSeconds += static_cast<double>(reportAt - offeredAt) * 1e-9;
    std::lock_guard lock(reportLock);
    tracked += targetTrack.published.state == kTracking;
  }
  StopTrackingThread();
  StopStatusThread();
  RegisterTransmitHook(nullptr);
  SetTickSource(nullptr);
  state.counters["track_report_ms"] = benchmark::Counter(reportSeconds * 1000, benchmark::Counter::kAvgIterations);
  CountTracking(state, tracked);
}

// Arguments: frame width and height; 1280 x 720 is the reference footage's own size.
BENCHMARK(BM_ColourConversions)
    ->Args({704, 576})
    ->Args({1280, 720})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrackFrame)->Args({704, 576})->Args({1280, 720})->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramePath)->Args({704, 576})->Args({1280, 720})->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReportLatency)->Args({704, 576})->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
