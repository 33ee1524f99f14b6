/*
 * Picks the next box from a score map in two passes: the first weighs every cell and keeps the
 * best one's proposal, the second looks for a rival peak away from it. Sizes are compared in crop
 * pixels and divided by scale to return to frame pixels. The centre jumps to the proposal, while
 * the size is blended.
 */
#include "Tracker/SiameseChoice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Cells within this many of the chosen one are its own peak, not a distractor's.
constexpr int kPeakRadius = 2;

double PaddedSize(double w, double h) {
  const double p = (w + h) / 2;
  return std::sqrt((w + p) * (h + p));
}

// The larger of a ratio and its inverse.
double Change(double r) { return std::max(r, 1 / r); }

double Hann(int k) { return 0.5 - 0.5 * std::cos(2 * std::numbers::pi * k / (kScoreCells - 1)); }

// The cell whose point is the crop's centre, in both directions.
constexpr int kCentreCell = kScoreCells / 2;

// A cell's point, search-crop pixels from the crop's centre.
double CellPoint(int k) { return (k - kCentreCell) * static_cast<double>(kCellStride); }

}  // namespace

double ContextSide(double w, double h) { return PaddedSize(w, h); }

BoxChoice ChooseBox(const ScoreMap& map, const SiameseBox& box, double scale, cv::Size frame) {
  const double cw = box.w * scale, ch = box.h * scale;
  const double size = PaddedSize(cw, ch), ratio = cw / ch;
  BoxChoice c;
  double best = -1;
  for (int i = 0; i < kScoreCells; ++i) {
    for (int j = 0; j < kScoreCells; ++j) {
      const double w = map.left.at<float>(i, j) + map.right.at<float>(i, j);
      const double h = map.top.at<float>(i, j) + map.bottom.at<float>(i, j);
      const double score = map.score.at<float>(i, j);
      // No change gives exp(0) = 1; the same shape at twice the size gives exp(-0.138), about
      // 0.87. A side of zero or less gets 0, which also avoids dividing by it.
      const double penalty =
          w > 0 && h > 0 ? std::exp(-(Change(ratio / (w / h)) * Change(PaddedSize(w, h) / size) - 1) * kPenaltyK) : 0;
      const double chosen = penalty * score * (1 - kWindowInfluence) + Hann(i) * Hann(j) * kWindowInfluence;
      if (chosen <= best) continue;
      best = chosen;
      c.cell = {j, i};
      c.score = score;
      c.penalised = penalty * score;
      // The centre lies off the cell's point by half the difference of opposite edges: left 10,
      // right 30 moves it 10 crop pixels right.
      c.proposed = {box.cx + (CellPoint(j) + (map.right.at<float>(i, j) - map.left.at<float>(i, j)) / 2) / scale,
                    box.cy + (CellPoint(i) + (map.bottom.at<float>(i, j) - map.top.at<float>(i, j)) / 2) / scale,
                    w / scale, h / scale};
    }
  }
  for (int i = 0; i < kScoreCells; ++i) {
    for (int j = 0; j < kScoreCells; ++j) {
      if (std::abs(i - c.cell.y) > kPeakRadius || std::abs(j - c.cell.x) > kPeakRadius)
        c.secondPeak = std::max(c.secondPeak, static_cast<double>(map.score.at<float>(i, j)));
    }
  }

  // At penalised 0.9 the rate is about 0.313, so width 100 with 120 proposed becomes about 106.3.
  const double rate = c.penalised * kSizeRate;
  const double w = box.w * (1 - rate) + c.proposed.w * rate;
  const double h = box.h * (1 - rate) + c.proposed.h * rate;
  c.box.cx = std::clamp(c.proposed.cx, 0.0, static_cast<double>(frame.width));
  c.box.cy = std::clamp(c.proposed.cy, 0.0, static_cast<double>(frame.height));
  // The inner max keeps the upper bound from falling below the lower one in a tiny frame, where
  // std::clamp would be undefined.
  c.box.w = std::clamp(w, kSiameseMinSide, std::max(kSiameseMinSide, static_cast<double>(frame.width)));
  c.box.h = std::clamp(h, kSiameseMinSide, std::max(kSiameseMinSide, static_cast<double>(frame.height)));
  return c;
}
