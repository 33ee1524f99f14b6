#include "Tracker/Acquisition.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "Tracker/AppearanceTemplate.h"
#include "head/Commands.h"
#include "settings/ParameterSet.h"
#include "video/FrameBuffers.h"

std::atomic<bool> targetPicked{false};

namespace {
constexpr int kHalfBlock = 10;
}  // namespace

void AcquireTarget() {
  const cv::Mat& input = frameBuffers.trackerInput;
  // The robust mode takes its window as given: a corner nearby would move the whole box.
  if (!input.empty() && parameters.tracker_mode != 1) {
    cv::Mat& mask = trackerImages.acquisitionMask;
    const int row = parameters.tracking_row, col = parameters.tracking_col;
    // The block, clipped to the frame; nothing of it inside leaves the mask empty.
    const int top = std::max(row - kHalfBlock, 0), bottom = std::min(row + kHalfBlock, input.rows);
    const int left = std::max(col - kHalfBlock, 0), right = std::min(col + kHalfBlock, input.cols);
    if (top < bottom && left < right) mask(cv::Range(top, bottom), cv::Range(left, right)).setTo(1);

    cv::Mat grey;
    cv::cvtColor(input, grey, cv::COLOR_BGR2GRAY);
    std::vector<cv::Point2f> corners;
    cv::goodFeaturesToTrack(grey, corners, 1, 0.01, 10, mask, 10, false, 0.04);
    if (!corners.empty()) {
      parameters.tracking_col = static_cast<int>(corners[0].x);
      parameters.tracking_row = static_cast<int>(corners[0].y);
    }
  }
  targetPicked = true;
  StartTracking();
}
