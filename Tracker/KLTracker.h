#pragma once
// Multi-start pyramidal Lucas-Kanade search of the tracking step. It finds where
// the target point of the first image (the previous frame with the template
// pasted in) lies in the second (the current frame): the Lucas-Kanade iteration
// starts from 25 positions on a 5 x 5 grid around the point, every start keeps
// its own estimate from the coarsest pyramid level to the finest, and the end
// point with the smallest error wins.
//
// Example with the default parameters (search_width 20, search_height 20,
// window_width 20): the point at column 300, row 200 gives the starts
// (294, 194), (297, 194) ... (306, 206) (x, y; step 20 / 6 = 3), each refined on
// levels 3 to 0 with a 20 x 20 window; an end point (123.5, 80.5) with error 2
// becomes column 124, row 81 and the search returns 340.

#include <opencv2/core.hpp>
#include <vector>

constexpr int kCandidateCount = 25;

// The starts of one search and, after TrackPyrLKMany, their end points at full
// resolution with their errors (-1 where none was computed). Rebuilt by every
// search; the tracking thread alone uses it.
struct CandidateList {
  std::vector<cv::Point2f> points;
  std::vector<float> errors;
  double seconds = 0;  // duration of the last TrackPyrLKMany call
};
extern CandidateList candidates;

// Looks for the point (row, col) of `first` in `second` with search_width,
// search_height and the window bound ww (windowBound: the tracking window's
// width as the frame began, whatever a grow or shrink makes of it during the
// frame); with `update` moves (row, col) to the
// best end point, rounded (halves away from zero). Returns 170 x its error;
// negative when the search failed: -170 when no candidate got an error (too
// little texture, a candidate left the image) or the search could not run
// (window side of 2 or less).
double SearchTarget(const cv::Mat& first, const cv::Mat& second, int windowBound, int& row, int& col, bool update);

// The choice after the iteration: the first candidate with the smallest error
// (an error left at -1 beats every computed one); with `update`, (row, col)
// becomes its end point rounded. Returns its error (1e10 with no candidates).
float ChooseCandidate(int& row, int& col, bool update);

// `count` candidates, row by row on a 5-wide grid centred on `point`, spaced
// spacingBase / 6 whole pixels (integer division); every error -1.
void MakeCandidateGrid(int count, cv::Point2f point, int spacingBase);

// How one multi-start search runs. The defaults are the tracking step's fixed
// settings; the side and the bound come from the parameters and the window.
struct ManySearchSettings {
  int winSide = 0;      // the window is square with side min(winSide, windowBound)
  int windowBound = 0;  // ww; the pyramids are padded for a ww x ww window
  int maxLevel = 3;
  cv::TermCriteria criteria{cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 20, 0.03};
  int flags = 0;
  double minEigThreshold = 0.001;
  int count = kCandidateCount;  // candidates run, from the front of the list
};

// Lucas-Kanade of the query point prevPts (one point) from each of the first
// `count` candidates: candidate k's start goes in, its end point and error
// come out. prevImg and nextImg are 8-bit images or pyramid lists (as
// buildOpticalFlowPyramid makes them, with or without derivatives, padded for
// the window); of plain images only the parts the windows reach are computed.
// status: one byte per query point, set to 1 and shared by the candidates;
// err, when requested: zero-filled. Failed preconditions raise cv::Exception
// naming calcOpticalFlowPyrLK_many_local.
void TrackPyrLKMany(cv::InputArray prevImg, cv::InputArray nextImg, cv::InputArray prevPts, cv::OutputArray status,
                    cv::OutputArray err, const ManySearchSettings& settings);

// The same search over pyramids and derivatives computed in full by the
// library: the reference that TrackPyrLKMany must match to the bit.
void TrackPyrLKManyWholeFrame(cv::InputArray prevImg, cv::InputArray nextImg, cv::InputArray prevPts,
                              cv::OutputArray status, cv::OutputArray err, const ManySearchSettings& settings);
