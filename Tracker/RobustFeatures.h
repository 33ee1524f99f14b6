#pragma once
// Cell features of an image patch for the robust mode's correlation filter:
// cheap, and far better than raw pixels at telling a target from its
// background under changing light and slight deformation.
//
// Per cell of kCellSide x kCellSide pixels: kOrientations unsigned gradient
// orientation bins (magnitude-weighted, each pixel split between its two
// nearest bins, normalised by the gradient energy of the cell's
// neighbourhood and clipped, as histograms of oriented gradients are), the
// mean brightness, and for a colour patch two colour-opponent means.
//
//   std::vector<cv::Mat> f = CellFeatures(patch);  // patch 64 x 96 -> 16 x 24 cells

#include <opencv2/core/mat.hpp>
#include <vector>

#include "Tracker/RobustTuning.h"

// patch: 32-bit float, one or three channels (BGR), 0..255, sides multiples
// of kCellSide. One CV_32F matrix per feature channel, rows / kCellSide x
// cols / kCellSide.
std::vector<cv::Mat> CellFeatures(const cv::Mat& patch);
