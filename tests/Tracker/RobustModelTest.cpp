// The robust mode's appearance model: the shape its box takes.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "Tracker/RobustModel.h"

namespace {

// A 320 x 240 frame with a 48 x 32 target of shapes and edges at its centre.
cv::Mat Frame() {
  cv::Mat f(240, 320, CV_8UC3, cv::Scalar(90, 110, 130));
  cv::Mat t = f(cv::Rect(136, 104, 48, 32));
  t.setTo(cv::Scalar(40, 60, 200));
  cv::rectangle(t, cv::Rect(4, 4, 16, 20), cv::Scalar(20, 200, 240), cv::FILLED);
  cv::circle(t, cv::Point(32, 12), 8, cv::Scalar(200, 40, 30), cv::FILLED);
  cv::line(t, cv::Point(4, 28), cv::Point(44, 20), cv::Scalar(250, 250, 250), 3);
  return f;
}

// A box that has grown wider and flatter than the target, the model having
// learned it so, is brought back to the target's shape where the first
// appearance still agrees: its shape cannot wander off over a long run.
TEST(RobustModelTest, ABoxThatDriftedFromTheTargetsShapeIsBroughtBack) {
  RobustPyramid pyr;
  LoadRobustPyramid(pyr, Frame());
  RobustModel m = NewRobustModel(pyr, {159.5, 119.5, 48, 32});
  for (int k = 0; k < 20; ++k) {
    RobustMatch wider;
    wider.cx = m.box.cx;
    wider.cy = m.box.cy;
    wider.stretch = 1.02;
    UpdateRobustModel(m, pyr, wider, true, false);
  }
  const double drifted = m.box.w / m.box.h;
  ASSERT_GT(drifted, 2.0);
  for (int k = 0; k < 40; ++k) UpdateRobustModel(m, pyr, TrackRobustModel(m, pyr, m.box.cx, m.box.cy), true, false);
  EXPECT_NEAR(m.box.w / m.box.h, 1.5, 0.04);
  EXPECT_NEAR(m.box.w * m.box.h, 48 * 32, 0.1 * 48 * 32);
}

}  // namespace
