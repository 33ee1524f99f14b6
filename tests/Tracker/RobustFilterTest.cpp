// The robust mode's correlation filter on cell features: it finds a moved
// target where it moved to, in two dimensions and over one row (sizes), and
// held to the target's cells it still does so over a still background.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "Tracker/RobustFeatures.h"
#include "Tracker/RobustFilter.h"

using namespace robust_tuning;

namespace {

// A colour patch with shapes and edges, its content moved by (dx, dy) pixels.
cv::Mat Scene(int dx, int dy) {
  cv::Mat s(96, 96, CV_8UC3, cv::Scalar(90, 110, 130));
  const cv::Point o(dx, dy);
  cv::rectangle(s, cv::Rect(cv::Point(30, 28) + o, cv::Size(18, 26)), cv::Scalar(20, 200, 240), cv::FILLED);
  cv::circle(s, cv::Point(58, 42) + o, 10, cv::Scalar(200, 40, 30), cv::FILLED);
  cv::line(s, cv::Point(32, 66) + o, cv::Point(66, 56) + o, cv::Scalar(250, 250, 250), 3);
  cv::Mat f;
  s.convertTo(f, CV_32F);
  return f;
}

struct Shift {
  int dx, dy;
};

// The filter, learned on scene(0, 0), finds each shift of the scene where it
// moved to, with a clear peak.
void ExpectFindsEachShift(const CorrelationFilter& f, cv::Mat (*scene)(int, int), std::initializer_list<Shift> shifts) {
  for (const Shift c : shifts) {
    const FilterPeak p = FindFilterPeak(FilterResponse(f, CellFeatures(scene(c.dx, c.dy))));
    EXPECT_NEAR(p.dx * kCellSide, c.dx, 2.0) << c.dx << "," << c.dy;
    EXPECT_NEAR(p.dy * kCellSide, c.dy, 2.0) << c.dx << "," << c.dy;
    EXPECT_GT(p.value, 0.3);
  }
}

TEST(RobustFilterTest, FindsTheTargetWhereItMoved) {
  ExpectFindsEachShift(NewCorrelationFilter(CellFeatures(Scene(0, 0)), 1.0), Scene,
                       {{0, 0}, {8, 0}, {-12, 8}, {6, -10}});
}

// A still, strongly textured background and, over it, the scene's shapes on
// a plain 40 x 40 card at the patch's centre, moved by (dx, dy).
cv::Mat CardOnStillBackground(int dx, int dy) {
  cv::Mat s(96, 96, CV_8UC3);
  for (int y = 0; y < 96; ++y) {
    for (int x = 0; x < 96; ++x) {
      const bool dark = (x / 6 + y / 6) % 2 != 0;
      s.at<cv::Vec3b>(y, x) = dark ? cv::Vec3b(30, 30, 30) : cv::Vec3b(230, 230, 230);
    }
  }
  const cv::Rect card(cv::Point(28 + dx, 28 + dy), cv::Size(40, 40));
  cv::Mat shapes;
  Scene(dx, dy).convertTo(shapes, CV_8U);
  shapes(card).copyTo(s(card));
  cv::Mat f;
  s.convertTo(f, CV_32F);
  return f;
}

TEST(RobustFilterTest, HeldToTheTargetsCellsItStillFindsTheTargetWhereItMoved) {
  cv::Mat mask = cv::Mat::zeros(96 / kCellSide, 96 / kCellSide, CV_32F);
  mask(cv::Rect(6, 6, 12, 12)) = 1.0f;  // the card's cells and one more on every side
  ExpectFindsEachShift(NewCorrelationFilter(CellFeatures(CardOnStillBackground(0, 0)), 1.0, mask),
                       CardOnStillBackground, {{0, 0}, {8, 0}, {-8, 8}, {4, -8}});
}

TEST(RobustFilterTest, OneRowFilterFindsTheShiftAlongTheRow) {
  // Features of one row each: a bump whose place along the row is what moves.
  const auto Rows = [](int shift) {
    std::vector<cv::Mat> rows;
    for (int r = 0; r < 20; ++r) {
      cv::Mat row(1, 13, CV_32F);
      for (int x = 0; x < 13; ++x)
        row.at<float>(0, x) = std::exp(-0.5f * (x - 6 - shift) * (x - 6 - shift) / (1.0f + r % 3));
      rows.push_back(row);
    }
    return rows;
  };
  const CorrelationFilter f = NewCorrelationFilter(Rows(0), 1.0);
  for (const int shift : {0, 2, -3})
    EXPECT_NEAR(FindFilterPeak(FilterResponse(f, Rows(shift))).dx, shift, 0.5) << shift;
}

TEST(RobustFilterTest, ParabolaPeakPlacesTheVertex) {
  EXPECT_DOUBLE_EQ(ParabolaPeak(1, 2, 1), 0.0);
  EXPECT_NEAR(ParabolaPeak(1, 2, 1.5f), 1.0 / 6, 1e-9);  // y = 2 + x / 4 - 3 x^2 / 4
  EXPECT_DOUBLE_EQ(ParabolaPeak(2, 1, 2), 0.0);          // a trough is no peak
}

}  // namespace
