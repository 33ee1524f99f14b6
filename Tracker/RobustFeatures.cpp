#include "Tracker/RobustFeatures.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

using namespace robust_tuning;

namespace {

// The magnitude-weighted orientation bins of each cell, the bins of a cell
// side by side while they are summed, one row of cells at a time.
cv::Mat OrientationBins(const cv::Mat& patch, int rows, int cols) {
  cv::Mat grey;
  if (patch.channels() == 3) {
    cv::cvtColor(patch, grey, cv::COLOR_BGR2GRAY);
  } else {
    grey = patch;
  }
  cv::Mat dx, dy, magnitude, angle;
  cv::Sobel(grey, dx, CV_32F, 1, 0, 1);
  cv::Sobel(grey, dy, CV_32F, 0, 1, 1);
  cv::cartToPolar(dx, dy, magnitude, angle, true);

  cv::Mat bins = cv::Mat::zeros(rows, cols * kOrientations, CV_32F);
  const float binWidth = 180.0f / kOrientations;
  for (int y = 0; y < rows * kCellSide; ++y) {
    const float* m = magnitude.ptr<float>(y);
    const float* a = angle.ptr<float>(y);
    float* cells = bins.ptr<float>(y / kCellSide);
    for (int x = 0; x < cols * kCellSide; ++x) {
      // Unsigned orientation: the angle (0..360) less whole half turns, which
      // is exact and far cheaper than fmod, and its bin's floor by truncation
      // (f is never below -0.5).
      float unsignedAngle = a[x];
      while (unsignedAngle >= 180.0f) unsignedAngle -= 180.0f;
      const float f = unsignedAngle / binWidth - 0.5f;
      const int whole = static_cast<int>(f) - (f < 0 ? 1 : 0);
      const float share = f - static_cast<float>(whole);
      const int b0 = (whole + kOrientations) % kOrientations;
      const int b1 = (b0 + 1) % kOrientations;
      float* cell = cells + (x / kCellSide) * kOrientations;
      cell[b0] += m[x] * (1 - share);
      cell[b1] += m[x] * share;
    }
  }
  return bins;
}

// One matrix per bin, normalised by the energy of the 3 x 3 cells around each
// cell and clipped. One pass a row: on the size filter's small patches the
// library's per-call cost would outweigh the arithmetic many times.
std::vector<cv::Mat> NormalisedBins(const cv::Mat& bins, int rows, int cols) {
  std::vector<cv::Mat> out;
  out.reserve(kOrientations + 3);
  for (int b = 0; b < kOrientations; ++b) out.emplace_back(rows, cols, CV_32F);
  cv::Mat energy(rows, cols, CV_32F);
  for (int y = 0; y < rows; ++y) {
    const float* cells = bins.ptr<float>(y);
    float* e = energy.ptr<float>(y);
    for (int x = 0; x < cols; ++x) {
      float sum = 0;
      for (int b = 0; b < kOrientations; ++b) {
        const float v = cells[x * kOrientations + b];
        out[b].ptr<float>(y)[x] = v;
        sum += v * v;
      }
      e[x] = sum;
    }
  }
  cv::boxFilter(energy, energy, -1, cv::Size(3, 3), cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
  for (int y = 0; y < rows; ++y) {
    float* e = energy.ptr<float>(y);
    for (int x = 0; x < cols; ++x) e[x] = std::sqrt(e[x] + 1e-2f);
    for (cv::Mat& h : out) {
      float* v = h.ptr<float>(y);
      for (int x = 0; x < cols; ++x) v[x] = std::min(v[x] / e[x], kClip);
    }
  }
  return out;
}

}  // namespace

std::vector<cv::Mat> CellFeatures(const cv::Mat& patch) {
  const int rows = patch.rows / kCellSide, cols = patch.cols / kCellSide;
  std::vector<cv::Mat> out = NormalisedBins(OrientationBins(patch, rows, cols), rows, cols);

  cv::Mat mean;
  cv::resize(patch, mean, cv::Size(cols, rows), 0, 0, cv::INTER_AREA);
  if (patch.channels() == 3) {
    std::vector<cv::Mat> bgr;
    cv::split(mean, bgr);
    out.push_back((bgr[0] + bgr[1] + bgr[2]) * (1.0 / (3 * 255)) - 0.5);
    out.push_back((bgr[2] - bgr[1]) * (1.0 / 255));
    out.push_back((bgr[2] + bgr[1] - 2 * bgr[0]) * (0.5 / 255));
  } else {
    out.push_back(mean * (1.0 / 255) - 0.5);
  }
  return out;
}
