/*
 * Turns a patch into a list of small matrices, one value per cell in each. Gradients vote into the
 * orientation bins, which are then normalised and clipped together; brightness and, for three
 * channels, two colour differences follow. The order is fixed, so an index means the same feature
 * in every call with the same channel count.
 */
#include "Tracker/RobustFeatures.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace {

// Histogram values above this share of the neighbourhood's energy are clipped:
// one strong edge must not drown the rest of the cell.
constexpr float kClip = 0.4f;

}  // namespace

std::vector<cv::Mat> CellFeatures(const cv::Mat& patch) {
  const int rows = patch.rows / kCellSide, cols = patch.cols / kCellSide;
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

  std::vector<cv::Mat> out;
  out.reserve(kOrientations + 3);
  for (int b = 0; b < kOrientations; ++b) out.push_back(cv::Mat::zeros(rows, cols, CV_32F));
  const float binWidth = 180.0f / kOrientations;
  for (int y = 0; y < rows * kCellSide; ++y) {
    const float* m = magnitude.ptr<float>(y);
    const float* a = angle.ptr<float>(y);
    const int cy = y / kCellSide;
    for (int x = 0; x < cols * kCellSide; ++x) {
      // Bin centres lie at 10, 30, ... 170 degrees. An angle of 5 gives f -0.25 and share 0.75, so
      // bin 8 gets a quarter of the magnitude and bin 0 the rest, wrapping around.
      const float f = std::fmod(a[x], 180.0f) / binWidth - 0.5f;
      const float lower = std::floor(f);
      const float share = f - lower;
      const int b0 = (static_cast<int>(lower) + kOrientations) % kOrientations;
      const int b1 = (b0 + 1) % kOrientations;
      out[b0].ptr<float>(cy)[x / kCellSide] += m[x] * (1 - share);
      out[b1].ptr<float>(cy)[x / kCellSide] += m[x] * share;
    }
  }
  // Normalised by the energy of the 3 x 3 cells around each cell.
  cv::Mat energy = cv::Mat::zeros(rows, cols, CV_32F);
  for (const cv::Mat& h : out) energy += h.mul(h);
  cv::boxFilter(energy, energy, -1, cv::Size(3, 3), cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
  // The small constant keeps flat neighbourhoods from dividing by zero.
  cv::sqrt(energy + 1e-2f, energy);
  for (cv::Mat& h : out) {
    cv::divide(h, energy, h);
    cv::min(h, kClip, h);
  }

  cv::Mat mean;
  cv::resize(patch, mean, cv::Size(cols, rows), 0, 0, cv::INTER_AREA);
  if (patch.channels() == 3) {
    std::vector<cv::Mat> bgr;
    cv::split(mean, bgr);
    // Centred on zero, from -0.5 for black to 0.5 for white.
    out.push_back((bgr[0] + bgr[1] + bgr[2]) * (1.0 / (3 * 255)) - 0.5);
    out.push_back((bgr[2] - bgr[1]) * (1.0 / 255));
    out.push_back((bgr[2] + bgr[1] - 2 * bgr[0]) * (0.5 / 255));
  } else {
    out.push_back(mean * (1.0 / 255) - 0.5);
  }
  return out;
}
