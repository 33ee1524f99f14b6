/*
 * Computes the Scharr derivatives one row at a time, splitting each kernel into two passes. The
 * vertical pass fills a smoothed and a differenced row, and the horizontal pass combines their
 * neighbouring columns into dx, dy pairs. Both buffers reach one column past the region on each
 * side and are overwritten for every row.
 */
#include "Tracker/ScharrDeriv.h"

#include <vector>

void ScharrDeriv(const cv::Mat& src, cv::Mat& dst, cv::Rect region) {
  CV_Assert(src.depth() == CV_8U && dst.type() == CV_MAKETYPE(CV_16S, src.channels() * 2) && dst.size() == src.size());
  region &= cv::Rect(0, 0, src.cols, src.rows);
  if (region.empty()) return;

  const int cn = src.channels();
  // Vertical passes for columns first .. last; those outside the image repeat a reflected column.
  const int first = region.x - 1, last = region.x + region.width;
  const int lo = std::max(first, 0), hi = std::min(last, src.cols - 1);
  const int reflectedFirst = cv::borderInterpolate(first, src.cols, cv::BORDER_REFLECT_101);
  const int reflectedLast = cv::borderInterpolate(last, src.cols, cv::BORDER_REFLECT_101);
  // Indexed by (image column - first) x cn.
  std::vector<int> smooth((last - first + 1) * cn), diff((last - first + 1) * cn);
  // This is negative when the region starts at column 0: with 3 channels it is -3, so column 0
  // lands at index 3 and the reflected column at 0.
  const int base = first * cn;

  for (int y = region.y; y < region.y + region.height; ++y) {
    const uint8_t* above = src.ptr<uint8_t>(cv::borderInterpolate(y - 1, src.rows, cv::BORDER_REFLECT_101));
    const uint8_t* row = src.ptr<uint8_t>(y);
    const uint8_t* below = src.ptr<uint8_t>(cv::borderInterpolate(y + 1, src.rows, cv::BORDER_REFLECT_101));
    for (int i = lo * cn; i < (hi + 1) * cn; ++i) {
      smooth[i - base] = (above[i] + below[i]) * 3 + row[i] * 10;
      diff[i - base] = below[i] - above[i];
    }
    for (int c = 0; c < cn; ++c) {
      if (first < lo) {
        // Column -1 copies column 1, which the vertical pass has already filled because the
        // buffers extend one column beyond the region; a one-column image reflects to column 0.
        smooth[c] = smooth[reflectedFirst * cn + c - base];
        diff[c] = diff[reflectedFirst * cn + c - base];
      }
      if (last > hi) {
        smooth[last * cn + c - base] = smooth[reflectedLast * cn + c - base];
        diff[last * cn + c - base] = diff[reflectedLast * cn + c - base];
      }
    }
    int16_t* out = dst.ptr<int16_t>(y);
    for (int i = region.x * cn; i < (region.x + region.width) * cn; ++i) {
      const int j = i - base;
      out[2 * i] = static_cast<int16_t>(smooth[j + cn] - smooth[j - cn]);
      out[2 * i + 1] = static_cast<int16_t>((diff[j + cn] + diff[j - cn]) * 3 + diff[j] * 10);
    }
  }
}

void ScharrDeriv(const cv::Mat& src, cv::Mat& dst) { ScharrDeriv(src, dst, cv::Rect(0, 0, src.cols, src.rows)); }
