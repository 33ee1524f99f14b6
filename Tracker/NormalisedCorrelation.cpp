/*
 * Scores each placement of a template within a region by mean-free correlation, from -1 to 1. The
 * channels add into one numerator and one pair of energies, and a last pass divides, so a channel
 * with more contrast weighs more.
 */
#include "Tracker/NormalisedCorrelation.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

void NormalisedCorrelation(const cv::Mat& region, const cv::Mat& templ, cv::Mat& response) {
  const int channels = templ.channels();
  const cv::Size out(region.cols - templ.cols + 1, region.rows - templ.rows + 1);
  const double n = static_cast<double>(templ.total());
  std::vector<cv::Mat> r, t;
  cv::split(region, r);
  cv::split(templ, t);
  response = cv::Mat::zeros(out, CV_32F);
  double templateEnergy = 0;
  cv::Mat part, sum, squares;
  cv::Mat energy = cv::Mat::zeros(out, CV_64F);
  for (int c = 0; c < channels; ++c) {
    const cv::Scalar mean = cv::mean(t[c]);
    // With the template's mean gone, the region's mean cancels out of the plain product below.
    t[c] -= mean;
    templateEnergy += t[c].dot(t[c]);
    cv::matchTemplate(r[c], t[c], part, cv::TM_CCORR);
    response += part;
    // The region's energy about its mean under every placement of the template.
    cv::integral(r[c], sum, squares, CV_64F, CV_64F);
    for (int y = 0; y < out.height; ++y) {
      double* e = energy.ptr<double>(y);
      const double *s0 = sum.ptr<double>(y), *s1 = sum.ptr<double>(y + templ.rows);
      const double *q0 = squares.ptr<double>(y), *q1 = squares.ptr<double>(y + templ.rows);
      for (int x = 0; x < out.width; ++x) {
        const int x1 = x + templ.cols;
        const double s = s1[x1] - s1[x] - s0[x1] + s0[x];
        const double q = q1[x1] - q1[x] - q0[x1] + q0[x];
        // Squares' sum less the squared sum over n: values 1 and 3 give 10 - 16 / 2 = 2.
        e[x] += q - s * s / n;
      }
    }
  }
  for (int y = 0; y < out.height; ++y) {
    float* v = response.ptr<float>(y);
    const double* e = energy.ptr<double>(y);
    for (int x = 0; x < out.width; ++x) {
      const double d = std::sqrt(std::max(e[x], 0.0) * templateEnergy);
      // A flat patch or template has no pattern to compare and scores 0, avoiding a division by
      // almost nothing.
      v[x] = d > 1e-6 * n ? static_cast<float>(std::clamp(v[x] / d, -1.0, 1.0)) : 0.0f;
    }
  }
}
