#pragma once
// Shows the capture thread's frames on the video surface. The capture thread
// draws the label into the frame, composes the picture with its overlays at
// the surface's size, and hands it to the GUI thread with a queued call; it
// then waits until the picture has been handed over, or until it is asked to
// stop. The GUI thread never waits for the capture thread.

#include <memory>

#include "video/FrameDisplay.h"

class Event;
class VideoSurface;

class WindowDisplay : public FrameDisplay {
 public:
  explicit WindowDisplay(VideoSurface& surface);
  void ShowFrame(cv::Mat& frame, const std::string& frameText, Event& stop) override;

 private:
  VideoSurface& surface_;
  std::shared_ptr<Event> shown_;  // shared with the queued call, which may run late
};
