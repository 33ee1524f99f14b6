/*
 * Converts the live target between centre-and-size form and corner rectangles so that windows can
 * be clipped and moved inside a frame, and words the refusal of frames too small for a mode.
 */
#include "Tracker/TrackerMode.h"

#include <algorithm>

#include "settings/ParameterSet.h"

PixelFocal PixelFocalOf(int W, int H, double focalLength) {
  return {W * focalLength / parameters.sensor_width_mm, H * focalLength / parameters.sensor_height_mm};
}

TargetBox BoxOfRect(const cv::Rect& r) {
  const auto width = static_cast<unsigned>(std::max(r.width, 0)), height = static_cast<unsigned>(std::max(r.height, 0));
  // The halves round down as in TargetBox::Rect, so the two undo each other: y 40 with height 21
  // gives row 50, and back.
  return {r.y + static_cast<int>(height / 2), r.x + static_cast<int>(width / 2), width, height};
}

TargetBox FitIntoFrame(TargetBox box, int W, int H) {
  const cv::Rect r = box.Rect();
  const int w = std::clamp(r.width, 1, std::max(W, 1)), h = std::clamp(r.height, 1, std::max(H, 1));
  // With the size clamped first, a box 40 wide at x 90 in a 100-wide frame moves to x 60 uncut.
  const int x = std::clamp(r.x, 0, std::max(W - w, 0)), y = std::clamp(r.y, 0, std::max(H - h, 0));
  return BoxOfRect({x, y, w, h});
}

std::string TooSmallFor(const TrackerMode& mode, cv::Size frame) {
  const cv::Size least = mode.SmallestFrame();
  if (frame.empty() || (frame.width >= least.width && frame.height >= least.height)) return "";
  return "the " + std::to_string(frame.width) + " x " + std::to_string(frame.height) +
         " frame is too small for tracker_mode " + std::to_string(mode.Kind()) + ", which needs at least " +
         std::to_string(least.width) + " x " + std::to_string(least.height);
}

TargetBox BoxStartWindow(const std::optional<cv::Rect>& box, const TargetBox& configured, cv::Size frame) {
  cv::Rect window = box ? *box : configured.Rect();
  // A window wholly outside the frame becomes empty here; FitIntoFrame then makes it one pixel at
  // the top-left corner.
  window &= cv::Rect(cv::Point(0, 0), frame);
  return FitIntoFrame(BoxOfRect(window), frame.width, frame.height);
}
