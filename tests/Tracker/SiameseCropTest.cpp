// The network's crops: the frame's mean is taken only where a crop reads
// beyond the frame, and the crops are the same bit for bit as when it is
// always taken.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "Tracker/SiameseCrop.h"

namespace {

bool Same(const cv::Mat& a, const cv::Mat& b) { return a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) == 0; }

TEST(SiameseCropTest, TakesTheMeanOnlyWhereTheFillShowsAndCropsAlike) {
  // Noise: a mean far from the unused fill (black), so a fill that shows unseen would differ.
  cv::Mat frame(240, 320, CV_8UC3);
  cv::RNG(5).fill(frame, cv::RNG::UNIFORM, 0, 256);
  const cv::Scalar mean = CropFill(frame);
  int inside = 0, beyond = 0;
  // Centres swept from beyond each edge to well inside it, in steps that
  // land between pixels, for a small and a middling crop side.
  const double W = frame.cols - 1, H = frame.rows - 1;
  for (const double side : {40.0, 117.5}) {
    for (const int out : {127, 255}) {
      for (double d = -10; d <= 80; d += 0.61) {
        for (const cv::Point2d centre :
             {cv::Point2d(d, H / 2), cv::Point2d(W - d, H / 2), cv::Point2d(W / 2, d), cv::Point2d(W / 2, H - d)}) {
          const cv::Mat lazy = SquareCrop(frame, centre, side, out);
          ASSERT_TRUE(Same(lazy, SquareCrop(frame, centre, side, out, mean)))
              << "centre " << centre << " side " << side << " out " << out;
          if (CropReadsBeyond(frame.size(), centre, side, out)) {
            ++beyond;
          } else {
            ++inside;
            EXPECT_TRUE(Same(lazy, SquareCrop(frame, centre, side, out, cv::Scalar::all(255))));
          }
        }
      }
    }
  }
  // Both kinds were met.
  EXPECT_GT(inside, 100);
  EXPECT_GT(beyond, 100);
}

}  // namespace
