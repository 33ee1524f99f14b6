// The robust mode's correlation loop against the library's normalised
// correlation (TM_CCOEFF_NORMED) and against a plain double loop of its
// definition: the same response at every placement, for one and three
// channels, on random images, on a template cut from its region, over flat
// parts and on nearly flat bright images, within float rounding.

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "Tracker/NormalisedCorrelation.h"

namespace {

enum class Fill {
  kRandom,       // region 0..255, template centred on 0 as the searches weight it
  kCut,          // template cut from the region at (3, 2): 1 there
  kFlatChannel,  // the region's first channel one grey
  kFlatRegion,   // the whole region one colour: nothing to correlate
  kBright,       // 250..255: small differences on a large mean
};

struct CorrelationCase {
  int regionWidth, regionHeight, templateWidth, templateHeight, channels;
  Fill fill;
};

// The normalised correlation by its definition, in double: each channel's
// template and window about their own means, summed over the channels.
cv::Mat ScalarCorrelation(const cv::Mat& region, const cv::Mat& templ) {
  const int channels = templ.channels(), tw = templ.cols, th = templ.rows;
  const double n = static_cast<double>(templ.total());
  std::vector<double> templateMean(channels, 0.0);
  for (int y = 0; y < th; ++y) {
    for (int x = 0; x < tw * channels; ++x) templateMean[x % channels] += templ.ptr<float>(y)[x] / n;
  }
  cv::Mat out(region.rows - th + 1, region.cols - tw + 1, CV_64F);
  for (int oy = 0; oy < out.rows; ++oy) {
    for (int ox = 0; ox < out.cols; ++ox) {
      std::vector<double> windowMean(channels, 0.0);
      for (int y = 0; y < th; ++y) {
        for (int x = 0; x < tw * channels; ++x) {
          windowMean[x % channels] += region.ptr<float>(oy + y)[ox * channels + x] / n;
        }
      }
      double product = 0, windowEnergy = 0, templateEnergy = 0;
      for (int y = 0; y < th; ++y) {
        for (int x = 0; x < tw * channels; ++x) {
          const double w = region.ptr<float>(oy + y)[ox * channels + x] - windowMean[x % channels];
          const double t = templ.ptr<float>(y)[x] - templateMean[x % channels];
          product += w * t;
          windowEnergy += w * w;
          templateEnergy += t * t;
        }
      }
      const double d = std::sqrt(windowEnergy * templateEnergy);
      out.at<double>(oy, ox) = d > 1e-6 * n ? product / d : 0.0;
    }
  }
  return out;
}

class NormalisedCorrelationTest : public ::testing::TestWithParam<CorrelationCase> {};

TEST_P(NormalisedCorrelationTest, EqualsTheLibrarysNormalisedCorrelation) {
  const CorrelationCase c = GetParam();
  cv::RNG rng(c.regionWidth * 131 + c.templateHeight * 7 + c.channels);
  const int type = CV_32FC(c.channels);
  cv::Mat region(c.regionHeight, c.regionWidth, type), templ(c.templateHeight, c.templateWidth, type);
  rng.fill(region, cv::RNG::UNIFORM, 0, 256);
  rng.fill(templ, cv::RNG::UNIFORM, -128, 128);
  const cv::Rect cut(3, 2, c.templateWidth, c.templateHeight);
  switch (c.fill) {
    case Fill::kRandom:
      break;
    case Fill::kCut:
      region(cut).copyTo(templ);
      break;
    case Fill::kFlatChannel: {
      std::vector<cv::Mat> parts;
      cv::split(region, parts);
      parts[0].setTo(77);
      cv::merge(parts, region);
      break;
    }
    case Fill::kFlatRegion:
      region.setTo(cv::Scalar::all(140));
      break;
    case Fill::kBright:
      rng.fill(region, cv::RNG::UNIFORM, 250, 255);
      rng.fill(templ, cv::RNG::UNIFORM, 250, 255);
      break;
  }
  cv::Mat ours, library;
  NormalisedCorrelation(region, templ, ours);
  cv::matchTemplate(region, templ, library, cv::TM_CCOEFF_NORMED);
  ASSERT_EQ(ours.type(), CV_32F);
  ASSERT_EQ(ours.size(), library.size());
  cv::Mat exact;
  ours.convertTo(exact, CV_64F);
  // On a bright image the float response keeps the window's mean in its
  // products: a little further from the exact sums, and the library's own
  // float sums of the raw values further still (4e-3 here).
  EXPECT_LT(cv::norm(exact, ScalarCorrelation(region, templ), cv::NORM_INF), c.fill == Fill::kBright ? 2e-4 : 1e-5);
  if (c.fill != Fill::kBright) {
    EXPECT_LT(cv::norm(ours, library, cv::NORM_INF), 1e-5);
  }
  if (c.fill == Fill::kCut) {
    EXPECT_NEAR(ours.at<float>(cut.y, cut.x), 1.0, 1e-5);
  }
  if (c.fill == Fill::kFlatRegion) {
    EXPECT_EQ(cv::countNonZero(ours), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, NormalisedCorrelationTest,
                         ::testing::Values(CorrelationCase{96, 64, 32, 21, 3, Fill::kRandom},
                                           CorrelationCase{40, 40, 9, 13, 1, Fill::kRandom},
                                           CorrelationCase{32, 21, 32, 21, 3, Fill::kRandom},  // one placement
                                           CorrelationCase{50, 30, 1, 30, 3, Fill::kRandom},   // a one-column template
                                           CorrelationCase{60, 48, 16, 16, 3, Fill::kCut},
                                           CorrelationCase{30, 30, 8, 5, 1, Fill::kCut},
                                           CorrelationCase{64, 64, 16, 16, 3, Fill::kFlatChannel},
                                           CorrelationCase{48, 40, 12, 10, 3, Fill::kFlatRegion},
                                           CorrelationCase{80, 80, 24, 24, 3, Fill::kBright}));

}  // namespace
