/*
 * Owns the tracking thread: it waits for handed-over frames, runs the step on each and signals
 * when the next may come. Starting opens the frame buffers before the thread exists, and stopping
 * closes them after it has ended, since the loop uses their events throughout. The step and its
 * mode live inside the loop, which restarts them when the frame size changes.
 */
#include "Tracker/TrackingThread.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>

#include "Tracker/Acquisition.h"
#include "Tracker/AppearanceTemplate.h"
#include "Tracker/ModeFactory.h"
#include "Tracker/TrackingStep.h"
#include "head/Commands.h"
#include "head/TargetTrack.h"
#include "platform/Counter.h"
#include "platform/Event.h"
#include "settings/ParameterSet.h"
#include "video/FrameBuffers.h"
#include "video/FrameTiming.h"

namespace {

// Serialises starting and stopping, so the thread, its stop event and the frame buffers change
// together.
std::mutex lifecycleLock;
std::thread trackingThread;
std::unique_ptr<Event> trackerStopEvent;

void SetFrameSize(int width, int height) {
  std::lock_guard lock(reportLock);
  targetTrack.published.frameWidth = width;
  targetTrack.published.frameHeight = height;
}

// A frame the mode cannot track in, named once for each size.
void NameRefusedFrame(const std::string& why) { std::fprintf(stderr, "orbivex: %s\n", why.c_str()); }

void TrackingLoop(Event& stopEvent, const StepObserver& observer) {
  // Made once for the thread's life: a mode's costly resources load once.
  TrackingStep step(CreateTrackerMode(parameters.tracker_mode));
  bool initialised = false;
  bool named = false;  // the refused size was named
  const int64_t frequency = CounterFrequency();
  int frameWidth = 0, frameHeight = 0;
  SetFrameSize(0, 0);
  int64_t start = 0;
  Event& frameEvent = *frameBuffers.frameEvent;
  Event& readyEvent = *frameBuffers.readyEvent;
  // Set once before the first wait, so a frame can be handed over at all.
  readyEvent.Set();
  while (WaitAny(stopEvent, frameEvent, -1) == WaitResult::Second) {
    const cv::Mat& input = frameBuffers.trackerInput;
    // A refused size is tried again on each frame; named keeps its message from repeating until
    // the size changes.
    if (frameWidth != input.cols || frameHeight != input.rows || !initialised) {
      const bool resized = frameWidth != input.cols || frameHeight != input.rows;
      if (initialised) {
        step.Stop();
        initialised = false;
      }
      frameWidth = input.cols;
      frameHeight = input.rows;
      SetFrameSize(frameWidth, frameHeight);
      std::string why;
      initialised = step.Start(frameWidth, frameHeight, &why) == 0;
      if (resized) named = false;
      if (!initialised && !named) NameRefusedFrame(why);
      named = named || !initialised;
    }
    if (initialised) {
      start = CounterNow();
      LoadCurrentFrame(input);
      const StepResult result = step.Track(HandedOverFrame(frameWidth, frameHeight));
      if (observer) observer(result);
      // The first pick follows the step, so it takes effect from the next frame.
      if (!targetPicked) AcquireTarget(step);
    }
    AppendFrameDuration(static_cast<double>(CounterNow() - start) * 1000 / frequency);
    // The corner of the operator window shows the template of the mode in use.
    if (initialised) PublishTemplateSnapshot(step.Mode().TemplateImage());
    // Signalled last, also for refused frames: input refers to trackerInput itself, which must not
    // be overwritten while it is still being read.
    readyEvent.Set();
  }
  step.Stop();
}

}  // namespace

void LoadCurrentFrame(const cv::Mat& input) {
  cv::Mat& current = trackerImages.currentFrame;
  // cvtColor throws on an empty image, so an empty frame empties currentFrame instead.
  if (input.empty()) {
    current.release();
    return;
  }
  cv::Mat grey;
  cv::cvtColor(input, grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(grey, current, cv::COLOR_GRAY2BGR);
}

int StartTrackingThread(StepObserver observer) {
  std::lock_guard lock(lifecycleLock);
  // A second start succeeds without effect, and its observer is dropped.
  if (trackingThread.joinable()) return 0;
  trackerStopEvent = std::make_unique<Event>();
  OpenFrameBuffers();
  trackingThread = std::thread(TrackingLoop, std::ref(*trackerStopEvent), std::move(observer));
  return 0;
}

int StopTrackingThread() {
  std::lock_guard lock(lifecycleLock);
  if (!trackingThread.joinable()) return 0;
  trackerStopEvent->Set();
  // The loop holds a reference to the stop event and uses the buffers' events, so both are
  // released only after the join.
  trackingThread.join();
  CloseFrameBuffers();
  trackerStopEvent.reset();
  return 0;
}
