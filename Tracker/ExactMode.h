#pragma once
// The exact tracking mode (tracker_mode = 0): the appearance template pasted
// into the previous frame at the prediction, the multi-start Lucas-Kanade
// search, and an error threshold that adapts to the recent accepted errors.
// The target position (tracking_row, tracking_col) is the top-left corner of
// the tracking window, as the angles and the resting position show; the
// display centres the window it draws on it.

#include <memory>
#include <opencv2/core/mat.hpp>

#include "Tracker/TrackerMode.h"

// The point search the exact mode runs (the multi-start Lucas-Kanade search
// unless replaced): moves (row, col) to the match and returns its error,
// negative on failure. nullptr restores the default.
using SearchFunction = double (*)(const cv::Mat& first, const cv::Mat& second, int& row, int& col, bool update);
void SetSearchFunction(SearchFunction search);

// The whole power of two (0 included) by which grow and shrink bring a
// width x height window nearest to wantWidth x wantHeight (by area, on a
// logarithmic scale; the smaller change on a tie) without leaving the
// window's limits of ParameterSet.
double NearestWindowFactor(unsigned width, unsigned height, unsigned wantWidth, unsigned wantHeight);

std::unique_ptr<TrackerMode> CreateExactMode();
