#pragma once
// Shows the capture thread's frames on the video surface. The capture thread
// draws the label into the frame, composes the picture with its overlays at
// the surface's size (the frame fitted to it, or at its native size), and
// hands it to the GUI thread with a queued call together with where the frame
// lies in it, so that clicks map back to the frame that was shown; it
// then waits until the picture has been handed over, or until it is asked to
// stop. The GUI thread never waits for the capture thread.

#include <atomic>
#include <memory>

#include "video/FrameDisplay.h"
#include "video/PictureFit.h"

class Event;
class VideoSurface;

class WindowDisplay : public FrameDisplay {
 public:
  explicit WindowDisplay(VideoSurface& surface);
  void ShowFrame(cv::Mat& frame, const std::string& frameText, Event& stop) override;

  // Any thread; takes effect with the next frame. Fitted at first.
  void SetFitMode(FitMode mode) { mode_ = mode; }
  FitMode Mode() const { return mode_; }

 private:
  VideoSurface& surface_;
  std::atomic<FitMode> mode_{FitMode::kFit};
  std::shared_ptr<Event> shown_;  // shared with the queued call, which may run late
};
