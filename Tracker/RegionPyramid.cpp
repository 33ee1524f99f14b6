#include "Tracker/RegionPyramid.h"

#include <cstring>
#include <opencv2/imgproc.hpp>

namespace {

int Reflect(int p, int length) { return cv::borderInterpolate(p, length, cv::BORDER_REFLECT_101); }

// The image columns (or rows) that the positions [from, to) read, padding reflected.
void ReflectedSpan(int from, int to, int length, int& lo, int& hi) {
  // Both bounds are inclusive: with length 10, positions -3 to 1 read 3, 2, 1, 0, 1, giving lo 0
  // and hi 3.
  lo = length;
  hi = -1;
  for (int p = from; p < to; ++p) {
    const int q = Reflect(p, length);
    lo = std::min(lo, q);
    hi = std::max(hi, q);
  }
}

uint8_t* PixelAt(const cv::Mat& m, int y, int x) {
  return m.data + static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(m.step) + static_cast<ptrdiff_t>(x) * m.elemSize();
}

}  // namespace

int PyramidLevels(cv::Size size, cv::Size winSize, int maxLevel) {
  for (int level = 0; level < maxLevel; ++level) {
    size = cv::Size((size.width + 1) / 2, (size.height + 1) / 2);
    // For 640 x 480, a 21 x 21 window and maxLevel 5, level 4 is 40 x 30 and the next would be 20
    // x 15, so the result is 4.
    if (size.width <= winSize.width || size.height <= winSize.height) return level;
  }
  return maxLevel;
}

void RegionPyramid::Reset(const cv::Mat& image, cv::Size winSize, int maxLevel) {
  const bool padded = winSize != cv::Size();
  CV_Assert(!image.empty() && image.depth() == CV_8U && (!padded || !image.isSubmatrix()));
  image_ = image;
  pad_ = winSize;
  const int levels = PyramidLevels(image.size(), winSize, maxLevel) + 1;
  buffers_.resize(levels);
  levels_.resize(levels);
  valid_.assign(levels, cv::Rect());
  filled_.assign(levels, cv::Rect());
  cv::Size size = image.size();
  for (int level = 0; level < levels; ++level) {
    const cv::Size buffer(size.width + 2 * pad_.width, size.height + 2 * pad_.height);
    if (level == 0 && !padded) {
      buffers_[0].release();
      levels_[0] = image;
      valid_[0] = filled_[0] = cv::Rect(cv::Point(), size);
    } else {
      // Zeroed whole when made: only the parts about the target are ever
      // computed, and an untouched buffer would take resident memory page by
      // page as the target wanders over the frame.
      if (buffers_[level].size() != buffer || buffers_[level].type() != image.type())
        buffers_[level] = cv::Mat::zeros(buffer, image.type());
      levels_[level] = buffers_[level](cv::Rect(cv::Point(pad_.width, pad_.height), size));
    }
    size = cv::Size((size.width + 1) / 2, (size.height + 1) / 2);
  }
}

void RegionPyramid::Ensure(int level, cv::Rect rect) {
  const cv::Mat& L = levels_[level];
  rect &= cv::Rect(-pad_.width, -pad_.height, L.cols + 2 * pad_.width, L.rows + 2 * pad_.height);
  cv::Rect& valid = valid_[level];
  if (rect.empty() || (valid & rect) == rect) return;
  const cv::Rect target = valid.empty() ? rect : (valid | rect);

  int x0, x1, y0, y1;
  ReflectedSpan(target.x, target.x + target.width, L.cols, x0, x1);
  ReflectedSpan(target.y, target.y + target.height, L.rows, y0, y1);
  // Only the level's pixels not computed yet: the strips of the grown region
  // above, below, left and right of what was filled before.
  cv::Rect& filled = filled_[level];
  const cv::Rect need = cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1) | filled;
  if (filled.empty()) {
    Fill(level, need);
  } else {
    const int fx1 = filled.x + filled.width, fy1 = filled.y + filled.height;
    const int nx1 = need.x + need.width, ny1 = need.y + need.height;
    for (const cv::Rect strip :
         {cv::Rect(need.x, need.y, need.width, filled.y - need.y), cv::Rect(need.x, fy1, need.width, ny1 - fy1),
          cv::Rect(need.x, filled.y, filled.x - need.x, filled.height),
          cv::Rect(fx1, filled.y, nx1 - fx1, filled.height)})
      if (!strip.empty()) Fill(level, strip);
  }
  filled = need;

  // The padding part of the target repeats the level reflected; rows inside
  // the level have padding only left and right of it.
  const size_t pixel = L.elemSize();
  const int right = target.x + target.width;
  for (int y = target.y; y < target.y + target.height; ++y) {
    const bool rowInside = y >= 0 && y < L.rows;
    const int sy = Reflect(y, L.rows);
    const auto copy = [&](int from, int to) {
      for (int x = from; x < to; ++x) std::memcpy(PixelAt(L, y, x), PixelAt(L, sy, Reflect(x, L.cols)), pixel);
    };
    if (!rowInside) {
      copy(target.x, right);
      continue;
    }
    copy(target.x, std::min(0, right));
    copy(std::max(L.cols, target.x), right);
  }
  valid = target;
}

void RegionPyramid::Fill(int level, cv::Rect inside) {
  if (level == 0) {
    image_(inside).copyTo(levels_[0](inside));
    return;
  }
  // pyrDown's 5 x 5 kernel reads source pixels 2x - 2 .. 2x + 2; a source region that starts
  // two pixels early (an even column) and ends two late gives exact values for the inside.
  const cv::Mat& below = levels_[level - 1];
  const cv::Rect source = cv::Rect(2 * inside.x - 2, 2 * inside.y - 2, 2 * inside.width + 3, 2 * inside.height + 3) &
                          cv::Rect(0, 0, below.cols, below.rows);
  // This recursion ends before reduced_ is written, so one scratch matrix serves every level.
  Ensure(level - 1, source);
  cv::pyrDown(below(source), reduced_);
  // For inside.x 5 and width 3, source starts at 8 and reduced_ at column 4, so the copy skips one
  // column.
  reduced_(cv::Rect(inside.x - source.x / 2, inside.y - source.y / 2, inside.width, inside.height))
      .copyTo(levels_[level](inside));
}
