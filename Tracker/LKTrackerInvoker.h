#pragma once
// The per-level Lucas-Kanade worker of the multi-start search. Run over a range
// of query points, it refines one candidate's estimate on one pyramid level:
// it samples the query point's window of the first image and its derivative,
// checks that the window has texture (minimum eigenvalue, determinant), then
// takes Newton steps on the second image until the step is small, the steps
// oscillate (then it goes back half a step) or the iterations run out. At
// level 0 it also computes the error, the mean absolute difference of the two
// windows. It writes only its own slots: the candidate's estimate, its error
// and the status shared by all candidates.
//
// Levels are regions of padded buffers: windows reach up to the window side
// beyond each edge of the first and second levels and the derivative image.

#include <opencv2/core.hpp>

// The part of the second level whose pixels are computed (level coordinates).
// A window reaching outside it stops the worker and is reported in `missed`,
// so that the caller computes more of the level and runs the worker again from
// the same inputs.
struct ComputedRegion {
  cv::Rect valid;
  cv::Rect* missed = nullptr;
};

// What every point and candidate of one pyramid level shares: the level's
// images, the window, the stopping rule and the texture threshold.
struct LKLevel {
  const cv::Mat* prevImg = nullptr;
  const cv::Mat* prevDeriv = nullptr;
  const cv::Mat* nextImg = nullptr;
  cv::Size winSize;
  cv::TermCriteria criteria;
  int level = 0;
  int maxLevel = 0;
  int flags = 0;
  float minEigThreshold = 0;
  const ComputedRegion* nextRegion = nullptr;  // nullptr: the whole second level is computed
};

class LKTrackerInvoker : public cv::ParallelLoopBody {
 public:
  // prevPts are the query points at full resolution; nextPts the candidate's
  // estimate (at full resolution on entry to the coarsest level, else at the
  // previous level's scale; left at this level's scale); status and err the
  // shared status and the candidate's error (either may be null).
  LKTrackerInvoker(const LKLevel& level, const cv::Point2f* prevPts, cv::Point2f* nextPts, uchar* status, float* err);

  void operator()(const cv::Range& range) const override;

 private:
  struct Windows;   // the first image's window and its derivatives, sampled once per point
  struct Gradient;  // the gradient matrix of that window

  // False when the window at `corner` reads second-level pixels that are not computed.
  bool Computed(cv::Point corner) const;
  // One point: false when a window reached pixels not computed (the range stops there).
  bool TrackPoint(int ptidx, const Windows& w) const;
  // Samples the first image's window at prevPt; false (status 0 at level 0) when it has too little texture.
  bool Textured(int ptidx, cv::Point2f prevPt, const Windows& w, Gradient& g) const;
  // Newton steps from nextPt (the window's corner); false when a window reached pixels not computed.
  bool Iterate(int ptidx, cv::Point2f nextPt, const Gradient& g, const Windows& w) const;
  // The error of the final position at level 0; false when its window reached pixels not computed.
  bool MeasureError(int ptidx, const Windows& w) const;
  cv::Point2f HalfWindow() const;

  const cv::Mat* prevImg;
  const cv::Mat* prevDeriv;
  const cv::Mat* nextImg;
  const cv::Point2f* prevPts;
  cv::Point2f* nextPts;
  uchar* status;
  float* err;
  cv::Size winSize;
  cv::TermCriteria criteria;
  int level;
  int maxLevel;
  int flags;
  float minEigThreshold;
  const ComputedRegion* nextRegion;
};
