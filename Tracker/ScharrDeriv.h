#pragma once
// Scharr derivatives of an 8-bit image for the Lucas-Kanade worker: for every
// pixel and channel c, dst holds dI/dx at 2c and dI/dy at 2c + 1 (16-bit).
//   dI/dx = [-3 0 3; -10 0 10; -3 0 3],  dI/dy = its transpose,
// with the image's own border reflected (reflect-101: row -1 reads row 1),
// whatever lies around a region of interest. Values stay within +-16 * 255.

#include <opencv2/core.hpp>

// dst must have src's size and type CV_16SC(2 * channels). Only the pixels of
// `region` (clipped to the image) are written; every value depends on src alone,
// so a region gives the same values as the whole image.
void ScharrDeriv(const cv::Mat& src, cv::Mat& dst, cv::Rect region);
void ScharrDeriv(const cv::Mat& src, cv::Mat& dst);
