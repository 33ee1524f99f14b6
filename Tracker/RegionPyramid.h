#pragma once
// Pyramid of one 8-bit image for the Lucas-Kanade search, computed only where
// the search looks. Its geometry is that of the library's
// buildOpticalFlowPyramid with a reflect-101 pyramid border: level 0 is the
// image, each further level is pyrDown of the one below, every level sits in a
// buffer padded by the pyramid window on all four sides, and the padding
// repeats the level reflected (reflect-101). Each pixel computed here equals
// that pyramid's pixel, so a search over it gives the whole-frame results.
// With a zero window nothing is padded and level 0 is the image itself, not
// a copy: each further level equals pyrDown of the whole level below.

#include <opencv2/core.hpp>
#include <vector>

// Highest level the library's pyramid has for this image and window: it stops
// below maxLevel once a further level would be no larger than the window.
int PyramidLevels(cv::Size size, cv::Size winSize, int maxLevel);

class RegionPyramid {
 public:
  // Starts on a new image (kept alive and unchanged while the pyramid is
  // used; a region of a larger one only with a zero window); nothing is
  // computed yet. Buffers of the previous image are reused when the geometry
  // is the same.
  void Reset(const cv::Mat& image, cv::Size winSize, int maxLevel);
  int MaxLevel() const { return static_cast<int>(levels_.size()) - 1; }
  // The level inside its padded buffer; only Valid(level) holds computed pixels.
  const cv::Mat& Level(int level) const { return levels_[level]; }
  cv::Rect Valid(int level) const { return valid_[level]; }
  // Computes the pixels of rect (level coordinates, may reach into the padding;
  // clipped to the buffer), growing Valid(level) to the bounding box of both.
  void Ensure(int level, cv::Rect rect);

 private:
  void Fill(int level, cv::Rect inside);

  cv::Mat image_;
  cv::Size pad_;
  std::vector<cv::Mat> buffers_;
  std::vector<cv::Mat> levels_;
  std::vector<cv::Rect> valid_;
  std::vector<cv::Rect> filled_;  // the pixels of each level computed so far, padding aside
  cv::Mat reduced_;
};
