#pragma once
// What the frame benchmarks share: recorded footage at a chosen frame size,
// and the tracker driven over it as the tracking thread drives it (the
// thread's start-up, then a conversion and a tracking step per frame), on the
// footage's own clock.
//
// Footage: the first kFrames of a recorded sequence (building4 when present:
// camera motion, as a pan-tilt head sees) scaled to the chosen size, with its
// first ground-truth box scaled alike; else synthetic texture panned across
// the frame, with a box at its centre.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <vector>

#include "Tracker/TrackerMode.h"
#include "Tracker/TrackingStep.h"

namespace frame_bench {

constexpr int kFrames = 40;

struct Footage {
  std::vector<cv::Mat> frames;  // 8-bit, blue-green-red
  cv::Rect box;                 // the target in the first frame
  cv::Point start;              // its centre: column, row
};

// The footage at a frame size, loaded once per size.
const Footage& FootageOfSize(cv::Size size);
// The footage at the benchmark's frame size (arguments: width, height).
const Footage& Frames(const benchmark::State& state);

// The tracker's clock during the benchmarks (SetTickSource): the footage's
// time, one frame interval a frame, on the support library's hand-moved clock.
uint32_t FootageTick();
void AdvanceFootageClock();
// The hand-off stamps as the capture thread sets them, one frame interval apart.
void StampHandOff();
// Nothing left over from an earlier benchmark: built-in parameters, idle, no requests.
void ResetTracker();

// How tracking starts: the exact mode at the box's centre; the robust mode
// (tracker_mode 1) and the learned mode (tracker_mode 2; as published:
// learned_reference 1) with their window from the box.
enum class Mode { Exact, Robust, Learned, LearnedReference };
// Nothing left over (ResetTracker) and the parameters the mode runs under;
// then the mode itself, made under them.
std::unique_ptr<TrackerMode> FreshMode(Mode mode);
// Tracking restarts from the footage's first box with the next frame.
void RestartTracking(const Footage& f, Mode mode);
// A frame handed over as the capture thread hands it (trackerInput, a view of
// it) and converted into the working image as the tracking thread does.
void HandOver(const cv::Mat& frame);

// The tracker set up for the frames as the tracking thread does on its first
// frame, on the footage's clock; the destructor undoes both.
class StepFixture {
 public:
  StepFixture(benchmark::State& state, Mode mode);
  ~StepFixture();
  int Width() const { return footage_.frames[0].cols; }
  int Height() const { return footage_.frames[0].rows; }
  // The next frame; a new pass starts tracking with an untimed first frame.
  const cv::Mat& Next();
  // One tracking step on the frame in currentFrame.
  void Track() { step_.Track(HandedOverFrame(Width(), Height())); }
  TrackingStep& Step() { return step_; }

 private:
  benchmark::State& state_;
  const Footage& footage_;
  Mode mode_;
  TrackingStep step_;
  size_t index_ = 0;
};

// The share of timed frames that ended in state 2, as the counter `tracking`.
void CountTracking(benchmark::State& state, int tracked);

// What TimeFrames times of the thread's work on a frame: the tracking step
// alone (the conversion before it untimed), or both.
enum class Timed { Step, ConversionAndStep };
// The benchmark loop over the footage in a mode, counting `tracking`.
void TimeFrames(benchmark::State& state, Mode mode, Timed timed);

// The tracker's heap for a stream: bytes in use (mallinfo2: arena and mapped
// blocks) from before the step is made and started to after each frame of one
// pass over the footage at `size`, as the thread runs it.
struct Heap {
  double held = 0;     // MiB in use after the last frame, beyond what was in use before
  double largest = 0;  // MiB, the most after any frame
};
Heap MeasureHeap(Mode mode, cv::Size size);

}  // namespace frame_bench
