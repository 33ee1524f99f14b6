/*
 * Runs the tracker on frames held in memory, either to time it frame by frame or to measure how
 * far the heap grows. Footage is loaded once for each size; a fresh mode is then made, tracking is
 * started on the first target, and each frame is stamped, handed over and tracked in that order.
 * Parameters, commands, target state, frame buffers and the tick source are shared by the whole
 * process, so runs must follow one another and clean up behind them.
 */
#include "bench/FrameBench.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <string>

#include "Tracker/AppearanceTemplate.h"
#include "Tracker/ModeFactory.h"
#include "Tracker/TrackingStep.h"
#include "Tracker/TrackingThread.h"
#include "head/Commands.h"
#include "head/TargetTrack.h"
#include "platform/Tick.h"
#include "settings/ParameterSet.h"
#include "testkit/FakeClock.h"
#include "testkit/FrameHandOver.h"
#include "testkit/SearchImages.h"
#include "video/FrameBuffers.h"

namespace frame_bench {
namespace {

// Simulated time between frames, the same however long a step really takes.
constexpr uint32_t kFrameIntervalMs = 100;

// The first ground-truth box and its centre, scaled like the frames.
void ReadTruth(const std::filesystem::path& folder, cv::Size original, cv::Size size, Footage& f) {
  std::ifstream file(folder / "groundtruth_rect.txt");
  std::string line;
  std::getline(file, line);
  for (char& c : line)
    if (c == ',' || c == '\t') c = ' ';
  // Values that cannot be read stay zero.
  double x = 0, y = 0, w = 0, h = 0;
  std::istringstream(line) >> x >> y >> w >> h;
  const double sx = static_cast<double>(size.width) / original.width;
  const double sy = static_cast<double>(size.height) / original.height;
  // The file counts pixels from 1, hence the subtraction. With frames halved from 640 to 320 wide,
  // x 101 and width 40 give left edge 50, width 20 and centre 60. The intersection keeps the box
  // inside the frame.
  f.box = cv::Rect(cvRound((x - 1) * sx), cvRound((y - 1) * sy), cvRound(w * sx), cvRound(h * sy)) &
          cv::Rect(cv::Point(), size);
  f.start = {static_cast<int>((x - 1 + w / 2) * size.width / original.width),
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
      if (i == 1) ReadTruth(folder, original.size(), size, f);
      f.frames.emplace_back();
      cv::resize(original, f.frames.back(), size, 0, 0, cv::INTER_AREA);
    }
    // The recorded sequence is used only when every frame was read; a partial one is dropped for
    // the synthetic frames.
    if (f.frames.size() == kFrames) {
      std::printf("frames: %s, first %d, at %d x %d\n", folder.string().c_str(), kFrames, size.width, size.height);
      return f;
    }
  }
  f.frames.clear();
  const cv::Mat base = search_images::Textured(size, 7);
  // Frame i is shifted by i times the step, so frame 10 is off by (15, 8) and frame 0 is not
  // shifted. The target set below is therefore the centre of the unshifted picture.
  for (int i = 0; i < kFrames; ++i) f.frames.push_back(search_images::Shifted(base, cv::Point2f(1.5f * i, 0.8f * i)));
  f.start = cv::Point(size.width / 2, size.height / 2);
  f.box = cv::Rect(f.start - cv::Point(20, 20), cv::Size(40, 40));
  std::printf("frames: synthetic texture panned by (1.5, 0.8) pixels a frame\n");
  return f;
}

// Both learned modes share one number; FreshMode tells them apart through learned_reference.
int KindOf(Mode mode) {
  switch (mode) {
    case Mode::Exact:
      return 0;
    case Mode::Robust:
      return 1;
    case Mode::Learned:
    case Mode::LearnedReference:
      return 2;
  }
  return 0;
}

// Large blocks are mapped on their own and counted in hblkhd, the others in uordblks, so both are
// needed. The sum covers the whole process, and only differences between two calls say something
// about the tracker.
size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

}  // namespace

// The map never moves its entries, so a returned reference stays valid when other sizes are loaded
// later.
const Footage& FootageOfSize(cv::Size size) {
  static std::map<std::pair<int, int>, Footage> loaded;
  const auto key = std::make_pair(size.width, size.height);
  auto it = loaded.find(key);
  if (it == loaded.end()) it = loaded.emplace(key, LoadFootage(size)).first;
  return it->second;
}

// The benchmark must be registered with two arguments, width and then height.
const Footage& Frames(const benchmark::State& state) {
  return FootageOfSize(cv::Size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}

uint32_t FootageTick() { return FakeTick(); }

void AdvanceFootageClock() { fakeNow += kFrameIntervalMs; }

void StampHandOff() { HandOverOnFakeClock(kFrameIntervalMs); }

// Replacing the commands drops requests left by an earlier run before the next one starts.
void ResetTracker() {
  ResetParameters();
  {
    std::lock_guard lock(commandLock);
    commands = TrackerCommands{};
  }
  targetTrack.state = kIdle;
}

// The reset comes first, so the settings made here are in place when the mode is created.
std::unique_ptr<TrackerMode> FreshMode(Mode mode) {
  ResetTracker();
  parameters.tracker_mode = KindOf(mode);
  // The learned mode takes its form when it is made.
  parameters.learned_reference = mode == Mode::LearnedReference ? 1 : 0;
  return CreateTrackerMode(parameters.tracker_mode);
}

// The exact mode gets only a start point, the others a box with its size. The parameters are
// written before StartTracking, and the stop before it ends a run still going on.
void RestartTracking(const Footage& f, Mode mode) {
  if (mode != Mode::Exact) {
    const TargetBox b = BoxOfRect(f.box);
    parameters.tracking_row = b.row;
    parameters.tracking_col = b.col;
    parameters.window_width = b.width;
    parameters.window_height = b.height;
  } else {
    parameters.tracking_row = f.start.y;
    parameters.tracking_col = f.start.x;
  }
  StopTracking();
  StartTracking();
}

void HandOver(const cv::Mat& frame) {
  frameBuffers.trackerInput = frame;
  LoadCurrentFrame(frame);
}

StepFixture::StepFixture(benchmark::State& state, Mode mode)
    : state_(state), footage_(Frames(state)), mode_(mode), step_(FreshMode(mode)) {
  // Set before Start, so ticks read from there on come from the footage clock.
  SetTickSource(&FootageTick);
  // The learned mode reads its network here, untimed.
  step_.Start(Width(), Height());
}

// The step stops while the footage clock is still its tick source.
StepFixture::~StepFixture() {
  step_.Stop();
  SetTickSource(nullptr);
  frameBuffers.trackerInput.release();
}

// Whenever index_ reaches a multiple of kFrames, tracking starts afresh and frame 0 is tracked
// untimed, as the jump back from the last frame would upset a running track. The caller then gets
// frame 1. Timing must be running on entry, since this pauses and resumes it.
const cv::Mat& StepFixture::Next() {
  if (index_ % kFrames == 0) {
    state_.PauseTiming();
    RestartTracking(footage_, mode_);
    StampHandOff();
    HandOver(footage_.frames[0]);
    Track();
    state_.ResumeTiming();
    ++index_;
  }
  StampHandOff();
  return footage_.frames[index_++ % kFrames];
}

// The total is divided by the iterations: 90 tracked of 100 shows as 0.9.
void CountTracking(benchmark::State& state, int tracked) {
  state.counters["tracking"] = benchmark::Counter(tracked, benchmark::Counter::kAvgIterations);
}

void TimeFrames(benchmark::State& state, Mode mode, Timed timed) {
  StepFixture fixture(state, mode);
  int tracked = 0;
  for (auto _ : state) {
    const cv::Mat& frame = fixture.Next();
    // Paused only after Next, which needs the timer running. For Timed::Step the hand-over is left
    // out of the time; otherwise it counts.
    if (timed == Timed::Step) state.PauseTiming();
    HandOver(frame);
    if (timed == Timed::Step) state.ResumeTiming();
    fixture.Track();
    tracked += targetTrack.published.state == kTracking;
  }
  CountTracking(state, tracked);
}

Heap MeasureHeap(Mode mode, cv::Size size) {
  const Footage& f = FootageOfSize(size);
  const int width = f.frames[0].cols, height = f.frames[0].rows;
  SetTickSource(&FootageTick);
  // Taken after the footage is loaded and before the mode is made, so the frames do not count but
  // the mode's own memory does.
  const size_t before = HeapInUse();
  Heap heap;
  {
    TrackingStep step(FreshMode(mode));
    step.Start(width, height);
    RestartTracking(f, mode);
    for (const cv::Mat& frame : f.frames) {
      StampHandOff();
      HandOver(frame);
      step.Track(HandedOverFrame(width, height));
      // Read after each step, so memory taken and freed within one step does not show. The
      // subtraction is done in double because the heap may be below the baseline; the result is in
      // units of 2^20 bytes.
      heap.largest =
          std::max(heap.largest, (static_cast<double>(HeapInUse()) - static_cast<double>(before)) / (1 << 20));
    }
    // Measured while the step is still alive and before it stops, so this is what it keeps after
    // the last frame.
    heap.held = (static_cast<double>(HeapInUse()) - static_cast<double>(before)) / (1 << 20);
    step.Stop();
  }
  SetTickSource(nullptr);
  frameBuffers.trackerInput.release();
  // An image left here would be part of the next run's baseline and make that run look smaller.
  trackerImages.currentFrame.release();
  return heap;
}

}  // namespace frame_bench
