// The learned tracker's verified appearance against a background the target
// crosses: a dark bird on a sky slowly swallowed by a white cloud and then
// let out again. The verified look must not follow the cloud, or the box
// stays claimed on the cloud while the bird is hidden.

#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <string>

#include "Tracker/LearnedTracker.h"

namespace {

const std::string kModels = ORBIVEX_SOURCE_MODEL_DIR;

// The frame with the cloud over the bird at `cover` (0 none, 1 all but a trace).
cv::Mat CloudFrame(double cover) {
  const cv::Size size(320, 240);
  cv::Mat sky(size, CV_8UC3, cv::Scalar(200, 150, 90));
  cv::Mat grain(size, CV_8UC3);
  cv::RNG rng(3);
  rng.fill(grain, cv::RNG::NORMAL, 0, 6);
  sky += grain;
  cv::ellipse(sky, {160, 120}, {18, 10}, 0, 0, 360, cv::Scalar(30, 40, 50), -1);
  cv::line(sky, {140, 112}, {180, 112}, cv::Scalar(20, 30, 40), 4);
  cv::Mat cloud = sky.clone();
  cv::circle(cloud, {160, 120}, 60, cv::Scalar(245, 245, 245), -1);
  cv::GaussianBlur(cloud, cloud, {0, 0}, 3);
  cv::Mat frame;
  cv::addWeighted(sky, 1 - cover, cloud, cover, 0, frame);
  return frame;
}

}  // namespace

TEST(LearnedTrackerTest, LosesABirdTheCloudHidesAndTakesItBackWhenItShows) {
  SiameseNetwork net;
  std::string problem;
  ASSERT_EQ(net.Load(kModels, &problem), 0) << problem;
  LearnedTracker tracker(net, false);
  ASSERT_EQ(tracker.Start(CloudFrame(0), {160, 118, 40, 24}), 0);

  // The cloud creeps over the bird for 80 frames (to 0.97 of the way), holds
  // 15 frames, then lets it out over 40 frames.
  constexpr int kIn = 80, kHeld = 15, kOut = 40;
  constexpr double kMost = 0.97;
  bool found = true;
  int hiddenAndClaimed = 0;
  for (int k = 1; k <= kIn + kHeld + kOut; ++k) {
    const double cover = k <= kIn           ? kMost * k / kIn
                         : k <= kIn + kHeld ? kMost
                                            : kMost * (1 - static_cast<double>(k - kIn - kHeld) / kOut);
    const cv::Mat frame = CloudFrame(cover);
    const LearnedSighting s = found ? tracker.Follow(frame, {0, 0}) : tracker.Search(frame, {0, 0});
    ASSERT_FALSE(s.failed) << "frame " << k;
    found = s.found;
    if (k > kIn && k <= kIn + kHeld && found) ++hiddenAndClaimed;
  }
  EXPECT_EQ(hiddenAndClaimed, 0) << "the verified look followed the cloud";
  EXPECT_TRUE(found) << "the bird out of the cloud was not taken back";
}
