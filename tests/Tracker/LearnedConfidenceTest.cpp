// The likeness of two feature blocks over the cells that see the frame.

#include <gtest/gtest.h>

#include "Tracker/LearnedConfidence.h"

namespace {

// 3 channels x 4 cells; cell c holds the values of `cells[c]` on every channel.
cv::Mat Block(const std::initializer_list<float>& cells) {
  cv::Mat b(3, static_cast<int>(cells.size()), CV_32F);
  int c = 0;
  for (float v : cells) b.col(c++).setTo(v);
  return b;
}

cv::Mat Seen(const std::initializer_list<uchar>& cells) {
  cv::Mat s(1, static_cast<int>(cells.size()), CV_8U);
  int c = 0;
  for (uchar v : cells) s.at<uchar>(c++) = v;
  return s;
}

}  // namespace

TEST(LearnedConfidenceTest, LikenessLeavesOutTheCellsThatDoNotSeeTheFrame) {
  // Alike on the first two cells, opposite on the last two (the crop's fill there).
  const cv::Mat a = Block({1, 2, 3, -4}), b = Block({1, 2, -3, 4});
  EXPECT_NEAR(FeatureLikeness(a, b, Seen({1, 1, 0, 0})), 1, 1e-9);
  EXPECT_NEAR(FeatureLikeness(a, b), (1 + 4 - 9 - 16) / 30.0, 1e-9);
  EXPECT_NEAR(FeatureLikeness(a, b, Seen({1, 1, 1, 1})), FeatureLikeness(a, b), 1e-9);
  EXPECT_NEAR(FeatureLikeness(a, b, Seen({0, 0, 1, 1})), -1, 1e-9);
}

TEST(LearnedConfidenceTest, NoSeenCellOrAMismatchedMaskIsNoLikeness) {
  const cv::Mat a = Block({1, 2, 3, 4});
  EXPECT_EQ(FeatureLikeness(a, a, Seen({0, 0, 0, 0})), 0);
  EXPECT_EQ(FeatureLikeness(a, a, Seen({1, 1, 1})), 0);
  EXPECT_EQ(FeatureLikeness(a, Block({1, 2, 3})), 0);
}
