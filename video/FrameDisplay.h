#pragma once
// Where the capture thread has each frame drawn: the operator window, or
// nothing when the tracker runs headless.

#include <opencv2/core/mat.hpp>
#include <string>

class Event;

class FrameDisplay {
 public:
  virtual ~FrameDisplay() = default;
  // Draws the frame (the label goes into its pixels) and returns once it is
  // shown, or early once `stop` is signalled.
  virtual void ShowFrame(cv::Mat& frame, const std::string& frameText, Event& stop) = 0;
};

class NoDisplay : public FrameDisplay {
 public:
  void ShowFrame(cv::Mat&, const std::string&, Event&) override {}
};
