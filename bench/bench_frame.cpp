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
// Frames: the first 40 of a recorded sequence (building4 when present:
// camera motion, as a pan-tilt head sees) scaled to 704 x 576, and at its own
// 1280 x 720 for comparison, tracked from its ground-truth centre; else
// synthetic texture panned across the frame.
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
#include <cstdio>
#include <fstream>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "Tracker/Acquisition.h"
#include "Tracker/AppearanceTemplate.h"
#include "Tracker/TrackingStep.h"
#include "Tracker/TrackingThread.h"
#include "head/Commands.h"
#include "head/HeadMessages.h"
#include "head/StatusThread.h"
#include "head/TargetTrack.h"
#include "platform/Event.h"
#include "platform/Tick.h"
#include "settings/ParameterSet.h"
#include "tests/Tracker/SearchImages.h"
#include "video/FrameBuffers.h"

namespace {

constexpr int kFrames = 40;
constexpr uint32_t kFrameIntervalMs = 100;

struct Footage {
  std::vector<cv::Mat> frames;  // 8-bit, blue-green-red
  cv::Point start;              // column, row
};

// The first ground-truth box's centre, scaled like the frames.
cv::Point TruthCentre(const std::filesystem::path& folder, cv::Size original, cv::Size size) {
  std::ifstream file(folder / "groundtruth_rect.txt");
  std::string line;
  std::getline(file, line);
  for (char& c : line)
    if (c == ',' || c == '\t') c = ' ';
  double x = 0, y = 0, w = 0, h = 0;
  std::istringstream(line) >> x >> y >> w >> h;
  return {static_cast<int>((x - 1 + w / 2) * size.width / original.width),
          static_cast<int>((y - 1 + h / 2) * size.height / original.height)};
}

Footage LoadFootage(cv::Size size) {
  Footage f;
  {
    const auto folder = search_images::DataDirectory() / "sequences" / "building4";
    for (int i = 1; i <= kFrames; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "img/%06d.jpg", i);
      const cv::Mat original = cv::imread((folder / name).string(), cv::IMREAD_COLOR);
      if (original.empty()) break;
      if (i == 1) f.start = TruthCentre(folder, original.size(), size);
      f.frames.emplace_back();
      cv::resize(original, f.frames.back(), size, 0, 0, cv::INTER_AREA);
    }
    if (f.frames.size() == kFrames) {
      std::printf("frames: %s, first %d, at %d x %d\n", folder.string().c_str(), kFrames, size.width, size.height);
      return f;
    }
  }
  f.frames.clear();
  const cv::Mat base = search_images::Textured(size, 7);
  for (int i = 0; i < kFrames; ++i) f.frames.push_back(search_images::Shifted(base, cv::Point2f(1.5f * i, 0.8f * i)));
  f.start = cv::Point(size.width / 2, size.height / 2);
  std::printf("frames: synthetic texture panned by (1.5, 0.8) pixels a frame\n");
  return f;
}

// The footage at the benchmark's frame size (arguments: width, height), loaded once.
const Footage& Frames(const benchmark::State& state) {
  static std::map<std::pair<int64_t, int64_t>, Footage> loaded;
  const auto key = std::make_pair(state.range(0), state.range(1));
  auto it = loaded.find(key);
  if (it == loaded.end())
    it = loaded.emplace(key, LoadFootage(cv::Size(static_cast<int>(key.first), static_cast<int>(key.second)))).first;
  return it->second;
}

std::atomic<uint32_t> footageTime{0};
uint32_t FootageTick() { return footageTime.load(); }

// The hand-off stamps as the capture thread sets them, one frame interval apart.
void StampHandOff() {
  footageTime += kFrameIntervalMs;
  frameBuffers.previousHandOffTick = frameBuffers.lastHandOffTick.load();
  frameBuffers.lastHandOffTick = footageTime.load();
}

// Nothing left over from an earlier benchmark: idle, no requests.
void ResetTracker() {
  ResetParameters();
  {
    std::lock_guard lock(commandLock);
    commands = TrackerCommands{};
  }
  trackingStep = TrackingStepState{};
  targetTrack.state = kIdle;
}

// Tracking restarts at the footage's start point with the next frame.
void RestartTracking(const Footage& f) {
  parameters.tracking_row = f.start.y;
  parameters.tracking_col = f.start.x;
  StopTracking();
  StartTracking();
}

// The tracker set up for the frames as the tracking thread does on its first frame.
class StepFixture {
 public:
  explicit StepFixture(benchmark::State& state) : state_(state), footage_(Frames(state)) {
    ResetTracker();
    SetTickSource(&FootageTick);
    StartTemplate(Width(), Height());
  }
  ~StepFixture() {
    StopTemplate();
    SetTickSource(nullptr);
  }
  int Width() const { return footage_.frames[0].cols; }
  int Height() const { return footage_.frames[0].rows; }
  // The next frame; a new pass starts tracking with an untimed frame.
  const cv::Mat& Next() {
    if (index_ % kFrames == 0) {
      state_.PauseTiming();
      RestartTracking(footage_);
      StampHandOff();
      LoadCurrentFrame(footage_.frames[0]);
      TrackFrame(Width(), Height());
      state_.ResumeTiming();
      ++index_;
    }
    StampHandOff();
    return footage_.frames[index_++ % kFrames];
  }

 private:
  benchmark::State& state_;
  const Footage& footage_;
  size_t index_ = 0;
};

void CountTracking(benchmark::State& state, int tracked) {
  state.counters["tracking"] = benchmark::Counter(tracked, benchmark::Counter::kAvgIterations);
}

void BM_ColourConversions(benchmark::State& state) {
  StepFixture fixture(state);
  for (auto _ : state) LoadCurrentFrame(fixture.Next());
}

void BM_TrackFrame(benchmark::State& state) {
  StepFixture fixture(state);
  int tracked = 0;
  for (auto _ : state) {
    const cv::Mat& frame = fixture.Next();
    state.PauseTiming();
    LoadCurrentFrame(frame);
    state.ResumeTiming();
    TrackFrame(fixture.Width(), fixture.Height());
    tracked += targetTrack.published.state == kTracking;
  }
  CountTracking(state, tracked);
}

void BM_FramePath(benchmark::State& state) {
  StepFixture fixture(state);
  int tracked = 0;
  for (auto _ : state) {
    LoadCurrentFrame(fixture.Next());
    TrackFrame(fixture.Width(), fixture.Height());
    tracked += targetTrack.published.state == kTracking;
  }
  CountTracking(state, tracked);
}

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
  footageTime += kFrameIntervalMs;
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
  if (targetPicked) RestartTracking(f);
  int64_t offeredAt = 0;
  HandOver(f.frames[0], offeredAt);
  size_t index = 1;
  double reportSeconds = 0;
  int tracked = 0;
  for (auto _ : state) {
    if (index % kFrames == 0) {
      RestartTracking(f);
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
