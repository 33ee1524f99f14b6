#include "video/ThrCapture.h"

#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>
#include <opencv2/videoio.hpp>
#include <string>
#include <thread>

#include "platform/Event.h"
#include "platform/RepeatedNotice.h"
#include "settings/ParameterSet.h"
#include "trace/TraceStream.h"
#include "video/CaptureStatus.h"
#include "video/FrameBuffers.h"
#include "video/FrameDisplay.h"
#include "video/FrameFile.h"
#include "video/FramePacing.h"
#include "video/FrameTiming.h"
#include "video/ImageSequence.h"
#include "video/SensorShape.h"
#include "video/VideoSource.h"

namespace {

constexpr int kRetryMs = 1000;

// Shared with the thread, so a thread that is still blocked in a read after
// StopCaptureThread gave up on it finds its state alive.
struct CaptureState {
  Event stopEvent;
  Event doneEvent;
  FrameDisplay* display = nullptr;
  std::mutex gate;  // held while offering or drawing; `stopped` is set under it
  bool stopped = false;
  // The capture thread's alone.
  RepeatedNotice noSource;
  RepeatedNotice dropped;
  int shapeWidth = 0, shapeHeight = 0;  // the frame size whose fit to the sensor was last looked at
};

std::shared_ptr<CaptureState> captureState;
std::atomic<uint32_t> capturedFrames{0};
std::atomic<uint32_t> droppedFrames{0};
std::thread captureThread;

// Runs `action` unless a stop has been requested; false once stopped.
template <typename Action>
bool UnlessStopped(CaptureState& state, Action action) {
  std::lock_guard lock(state.gate);
  if (state.stopped) return false;
  action();
  return true;
}

// Reads the configured source: an image-sequence pattern frame by frame (a frame
// that cannot be used is named and passed over, the footage goes on), anything
// else through the video library, whose frames are checked the same way.
class CaptureSource {
 public:
  // false with the reason in `why` when the source cannot be read (empty when the library gives none).
  bool Open(std::string& why) {
    if (ImageSequence::IsPattern(parameters.data_path)) {
      pattern_ = true;
      return sequence_.Open(parameters.data_path, why);
    }
    if (!OpenVideoSource(parameters.data_path, capture_)) return false;
    const double count = capture_.get(cv::CAP_PROP_FRAME_COUNT);
    if (!IsLiveSource(parameters.data_path) && count >= 1 && count < 1e9) stated_ = static_cast<int>(count);
    return true;
  }
  // Frames a second the recording states; 0 when it states none (an image sequence).
  double StatedRate() const { return pattern_ ? 0 : capture_.get(cv::CAP_PROP_FPS); }
  // The next frame; an empty one at the end or when a live source dropped.
  // `number` counts the frames read, a frame or a gap passed over as one.
  void Read(cv::Mat& frame, int& number) {
    ++number;
    if (!pattern_) {
      ReadVideo(frame, number);
      return;
    }
    for (std::string what;; ++number) {
      switch (sequence_.Next(frame, what)) {
        case SequenceStep::Frame:
          return;
        case SequenceStep::Resized:
          std::cerr << what << std::endl;
          return;
        case SequenceStep::Unreadable:
          std::cerr << what << "; passed over" << std::endl;
          break;
        case SequenceStep::End:
          frame.release();
          return;
      }
    }
  }
  // Empty when the recording held every frame it states, else how it fell
  // short ("early, after 16 of the 30 frames the recording states").
  std::string EndedEarly(int read) const {
    if (stated_ == 0 || read >= stated_) return "";
    return "early, after " + std::to_string(read) + " of the " + std::to_string(stated_) +
           " frames the recording states";
  }

 private:
  // A frame the library cannot decode (it throws) or one too large is named
  // and passed over; so many in a row end the footage.
  void ReadVideo(cv::Mat& frame, int& number) {
    constexpr int kMostPassedOver = 100;
    for (int passed = 0; passed < kMostPassedOver; ++passed, ++number) {
      std::string why;
      try {
        if (!capture_.read(frame)) frame.release();
        if (frame.empty() || (why = FrameSizeProblem(frame.size())).empty()) return;
      } catch (const cv::Exception& e) {
        why = "cannot be decoded: " + e.err;
      }
      std::cerr << "frame " << number << " of " << parameters.data_path << " " << why << "; passed over" << std::endl;
    }
    frame.release();
  }

  cv::VideoCapture capture_;
  ImageSequence sequence_;
  bool pattern_ = false;
  int stated_ = 0;  // frames the recording says it holds, 0 when it does not say
};

// A frame whose shape does not fit the sensor the angles assume is named once
// for each frame size the source delivers.
void CheckSensorShape(CaptureState& state, const cv::Mat& frame) {
  if (frame.cols == state.shapeWidth && frame.rows == state.shapeHeight) return;
  state.shapeWidth = frame.cols;
  state.shapeHeight = frame.rows;
  const std::string notice =
      SensorShapeMismatch(frame.cols, frame.rows, parameters.sensor_width_mm, parameters.sensor_height_mm);
  if (!notice.empty()) {
    std::cerr << "orbivex: " << notice << std::endl;
    TRACE_MESSAGE(("Sensor: " + notice).c_str());
  }
}

// A frame the tracker was too busy to take: counted, and said once a minute at most.
void NoteDroppedFrame(CaptureState& state, int number) {
  ++droppedFrames;
  const long more = state.dropped.Due(RepeatedNotice::Clock::now());
  if (more == 0) {
    std::cerr << "orbivex: frame " << number
              << " dropped: the tracker was still busy with the one before (frames are dropped, not queued)"
              << std::endl;
  } else if (more > 0) {
    std::cerr << "orbivex: " << more << " more frames dropped while the tracker was busy (" << droppedFrames << " of "
              << capturedFrames << " read)" << std::endl;
  }
}

// -1 source did not open or a live source dropped, 0 end of the sequence,
// 1 stopped during playback.
int AcquisitionPass(CaptureState& state) {
  CaptureSource source;
  if (std::string why; !source.Open(why)) {
    const CaptureStatus now{CapturePhase::kNoSource, parameters.data_path, SourceProblem(parameters.data_path)};
    // Retried every second, said once a minute.
    if (const long tries = state.noSource.Due(RepeatedNotice::Clock::now()); tries >= 0) {
      std::cerr << "orbivex: cannot open " << now.source << ": " << now.reason;
      if (tries > 0) std::cerr << " (" << tries << " more tries since it was last said)";
      std::cerr << "\nFailed to open Image Sequence!\n" << std::endl;
      // The pattern reader's own account, where it has one.
      if (!why.empty()) std::cerr << why << std::endl;
    }
    SetCaptureStatus(now);
    return -1;
  }
  state.noSource.Clear();
  SetCaptureStatus({CapturePhase::kPlaying, parameters.data_path, ""});
  FramePacer pacer(parameters.capture_interval_ms, IsLiveSource(parameters.data_path), source.StatedRate());
  cv::Mat frame;
  for (int number = 0;;) {
    source.Read(frame, number);
    const std::string text = std::to_string(number);
    if (frame.empty() && IsLiveSource(parameters.data_path)) {
      // A camera or a stream that drops has not ended: it is opened again, as at the start.
      std::cerr << "Live source " << parameters.data_path << " stopped; reopening it" << std::endl;
      SetCaptureStatus({CapturePhase::kNoSource, parameters.data_path, "stopped sending frames; reopening it"});
      return -1;
    }
    if (frame.empty()) {
      const std::string early = source.EndedEarly(number - 1);
      std::cout << "End of Sequence" << (early.empty() ? "" : " (" + early + ")") << std::endl;
      SetCaptureStatus({CapturePhase::kEnded, parameters.data_path, early});
      if (std::string why; WriteTimingFile(&why) != 0)
        std::cerr << "Cannot write timemeasure.txt: " << why << std::endl;
      return 0;
    }
    ++capturedFrames;
    CheckSensorShape(state, frame);
    if (!frame.isContinuous()) frame = frame.clone();
    int taken = 0;
    if (!UnlessStopped(state, [&] { taken = OfferFrame(frame.rows, frame.cols, 0, frame.data); })) return 1;
    if (taken != 0 && TrackerRunning()) NoteDroppedFrame(state, number);
    if (state.stopEvent.Wait(pacer.WaitAfterFrame(FramePacer::Clock::now())) == WaitResult::Signalled) return 1;
    if (!UnlessStopped(state, [&] { state.display->ShowFrame(frame, text, state.stopEvent); })) return 1;
  }
}

// The thread's own copy of the pointer keeps the state alive while it runs.
void CaptureProcedure(const std::shared_ptr<CaptureState>& state) {
  TRACE_MESSAGE("Capture process started.");
  for (;;) {
    int r = AcquisitionPass(*state);
    if (r >= 0) break;
    if (state->stopEvent.Wait(kRetryMs) == WaitResult::Signalled) break;
  }
  // Quiet when every frame read was tracked.
  if (droppedFrames > 0) {
    std::cerr << "orbivex: " << droppedFrames << " of " << capturedFrames
              << " frames read were dropped while the tracker was busy" << std::endl;
  }
  state->doneEvent.Set();
}

}  // namespace

int StartCaptureThread(FrameDisplay* display) {
  if (captureThread.joinable()) return 0;
  SetCaptureStatus({CapturePhase::kStarting, parameters.data_path, ""});
  captureState = std::make_shared<CaptureState>();
  captureState->display = display;
  captureThread = std::thread(CaptureProcedure, captureState);
  return 0;
}

uint32_t CapturedFrames() { return capturedFrames; }
uint32_t DroppedFrames() { return droppedFrames; }

int StopCaptureThread() {
  if (!captureThread.joinable()) return 0;
  captureState->stopEvent.Set();
  {
    // Waits at most for one drawing, which itself ends on the stop event.
    std::lock_guard lock(captureState->gate);
    captureState->stopped = true;
  }
  if (captureState->doneEvent.Wait(kRetryMs) == WaitResult::Signalled) {
    captureThread.join();
  } else {
    captureThread.detach();  // still blocked in the source; it can no longer offer or draw
  }
  captureState.reset();
  return 0;
}
