// The robust mode's appearance model: the patches it samples, the shape its box takes.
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

// The pyramid computes a level only where a patch reads it, and reuses its
// buffers from frame to frame: a patch must read only pixels computed for this
// frame, wherever it lies (the frame's edge and beyond included) and at any scale.
TEST(RobustModelTest, APatchReadsOnlyThePyramidsPixelsOfThisFrame) {
  const cv::Mat frame = Frame();
  cv::Mat before(frame.size(), frame.type());
  cv::randu(before, cv::Scalar::all(0), cv::Scalar::all(256));
  const auto computeAll = [](RobustPyramid& pyr) {
    for (int level = 0; level <= pyr.MaxLevel(); ++level)
      pyr.Ensure(level, cv::Rect(cv::Point(), pyr.Level(level).size()));
  };
  RobustPyramid whole;
  LoadRobustPyramid(whole, frame);
  computeAll(whole);
  ASSERT_EQ(whole.MaxLevel(), 2);
  RobustPyramid reused;
  cv::RNG rng(11);
  for (int trial = 0; trial < 300; ++trial) {
    // Every trial on a pyramid that held the other frame entire.
    LoadRobustPyramid(reused, before);
    computeAll(reused);
    LoadRobustPyramid(reused, frame);
    const double cx = rng.uniform(-120.0, 440.0), cy = rng.uniform(-120.0, 360.0);
    const double kx = std::exp(rng.uniform(-3.0, 1.0)), ky = kx * std::exp(rng.uniform(-0.5, 0.5));
    const int ow = rng.uniform(1, 80), oh = rng.uniform(1, 80);
    const cv::Mat expected = SamplePatch(whole, cx, cy, kx, ky, ow, oh);
    ASSERT_EQ(cv::norm(SamplePatch(reused, cx, cy, kx, ky, ow, oh), expected, cv::NORM_INF), 0)
        << "centre " << cx << ", " << cy << " scale " << kx << " x " << ky << " size " << ow << " x " << oh;
  }
}

}  // namespace
