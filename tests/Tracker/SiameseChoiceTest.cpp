// The published tracker's box choice on score maps made by hand.

#include <gtest/gtest.h>

#include <cmath>

#include "Tracker/SiameseChoice.h"

namespace {

constexpr double kScale = 2;  // crop pixels a frame pixel

// Every cell scores `floor` and proposes a box of w x h crop pixels centred on its point.
ScoreMap FlatMap(double floor, double w, double h) {
  ScoreMap m;
  m.score = cv::Mat(kScoreCells, kScoreCells, CV_32F, cv::Scalar(floor));
  m.left = cv::Mat(kScoreCells, kScoreCells, CV_32F, cv::Scalar(w / 2));
  m.right = m.left.clone();
  m.top = cv::Mat(kScoreCells, kScoreCells, CV_32F, cv::Scalar(h / 2));
  m.bottom = m.top.clone();
  return m;
}

const SiameseBox kBox{300, 200, 40, 20};  // 80 x 40 crop pixels
const cv::Size kFrame(640, 480);

}  // namespace

TEST(SiameseChoiceTest, APeakMovesTheCentreByItsCellAndKeepsAnUnchangedSize) {
  ScoreMap m = FlatMap(0.01, 80, 40);
  m.score.at<float>(9, 5) = 0.99f;  // two cells down, two left of the centre
  const BoxChoice c = ChooseBox(m, kBox, kScale, kFrame);
  EXPECT_EQ(c.cell, cv::Point(5, 9));
  EXPECT_NEAR(c.box.cx, 300 - 2 * 16 / kScale, 1e-9);
  EXPECT_NEAR(c.box.cy, 200 + 2 * 16 / kScale, 1e-9);
  EXPECT_NEAR(c.box.w, 40, 1e-9);
  EXPECT_NEAR(c.box.h, 20, 1e-9);
  EXPECT_NEAR(c.score, 0.99, 1e-6);
  EXPECT_NEAR(c.penalised, 0.99, 1e-6);  // no change of size or shape: no penalty
  EXPECT_NEAR(c.secondPeak, 0.01, 1e-6);
}

TEST(SiameseChoiceTest, TheSizeMovesTowardTheChosenBoxAtAPenalisedRate) {
  ScoreMap m = FlatMap(0.01, 80, 40);
  m.score.at<float>(7, 7) = 0.9f;
  // Twice as wide, edges uneven: the box's centre lies 10 crop pixels right of the point.
  m.left.at<float>(7, 7) = 70;
  m.right.at<float>(7, 7) = 90;
  const BoxChoice c = ChooseBox(m, kBox, kScale, kFrame);
  // Padded sizes: sqrt((80 + 60)(40 + 60)) before, sqrt((160 + 100)(40 + 100)) after;
  // the aspect ratio doubles.
  const double sizeChange = std::sqrt(260.0 * 140) / std::sqrt(140.0 * 100);
  const double penalty = std::exp(-(2 * sizeChange - 1) * kPenaltyK);
  const double rate = 0.9 * penalty * kSizeRate;
  EXPECT_NEAR(c.penalised, 0.9 * penalty, 1e-6);
  EXPECT_NEAR(c.box.cx, 300 + 10 / kScale, 1e-9);
  EXPECT_NEAR(c.box.w, 40 * (1 - rate) + 80 * rate, 1e-6);
  EXPECT_NEAR(c.box.h, 20, 1e-6);
  EXPECT_NEAR(c.proposed.w, 80, 1e-9);
}

TEST(SiameseChoiceTest, TheWindowPrefersAWeakerPeakAtTheCentreToAStrongOneFarOut) {
  ScoreMap m = FlatMap(0, 80, 40);
  m.score.at<float>(7, 7) = 0.3f;
  m.score.at<float>(2, 2) = 1.0f;
  const BoxChoice c = ChooseBox(m, kBox, kScale, kFrame);
  EXPECT_EQ(c.cell, cv::Point(7, 7));
  EXPECT_NEAR(c.secondPeak, 1.0, 1e-6);  // the distractor stays on record
}

TEST(SiameseChoiceTest, TheBoxStaysInTheFrameAndAtLeastTenPixelsASide) {
  ScoreMap m = FlatMap(0, 4, 4);
  m.score.at<float>(7, 14) = 1.0f;  // far right
  const SiameseBox nearEdge{635, 5, 12, 12};
  const BoxChoice c = ChooseBox(m, nearEdge, 0.5, kFrame);
  EXPECT_EQ(c.cell, cv::Point(14, 7));
  EXPECT_DOUBLE_EQ(c.box.cx, 640);
  EXPECT_GE(c.box.w, kSiameseMinSide);
  EXPECT_GE(c.box.h, kSiameseMinSide);
}
