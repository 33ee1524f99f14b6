#pragma once
// The network's view of a frame: a square of the frame about a point, resized
// to the crop's side; what falls outside the frame takes the frame's mean
// colour, as the network was trained.

#include <opencv2/core/mat.hpp>

// The square of `side` frame pixels centred on `centre` (x + (w - 1) / 2 for
// a box at x of width w) as an out x out 8-bit BGR crop, bilinear, filled
// with `fill` beyond the frame.
cv::Mat SquareCrop(const cv::Mat& frame, cv::Point2d centre, double side, int out, const cv::Scalar& fill);

// The same filled with the frame's mean colour (CropFill). The mean, a pass
// over the whole frame, is taken only for a crop that reads beyond the frame:
// inside it the fill never shows.
cv::Mat SquareCrop(const cv::Mat& frame, cv::Point2d centre, double side, int out);

// Whether the crop reads a pixel beyond the frame (with a pixel to spare for
// the sampler's rounding), where its fill shows.
bool CropReadsBeyond(cv::Size frame, cv::Point2d centre, double side, int out);

// The frame's mean colour, the fill of its crops.
cv::Scalar CropFill(const cv::Mat& frame);
