#pragma once
// The exact tracking mode (tracker_mode = 0): the appearance template pasted
// into the previous frame at the prediction, the multi-start Lucas-Kanade
// search, and an error threshold that adapts to the recent accepted errors.
// The target point (tracking_row, tracking_col) is the centre the display
// draws the window about; the angles keep the formula that takes it for the
// window's corner (AnglesOfTarget). The mode keeps the search window bound,
// the target's displacement history, the error history and its threshold,
// and starts and stops the template.

#include <memory>
#include <opencv2/core/mat.hpp>

#include "Tracker/KLTracker.h"
#include "Tracker/Prediction.h"
#include "Tracker/TrackerMode.h"

// The point search the exact mode runs (the multi-start Lucas-Kanade search,
// SearchTarget, unless a test gives another): moves (row, col) to the match
// and returns its error, negative on failure.
using SearchFunction = double (*)(const cv::Mat& first, const cv::Mat& second, int windowBound, int& row, int& col,
                                  bool update);

// The whole power of two (0 included) by which grow and shrink bring a
// width x height window nearest to wantWidth x wantHeight (by area, on a
// logarithmic scale; the smaller change on a tie) without leaving the
// window's limits of ParameterSet.
double NearestWindowFactor(unsigned width, unsigned height, unsigned wantWidth, unsigned wantHeight);

constexpr int kErrorHistorySize = 10;

class ExactMode final : public TrackerMode {
 public:
  explicit ExactMode(SearchFunction search = &SearchTarget) : search_(search) {}

  int Kind() const override { return 0; }
  // One that holds the template's update area of the smallest window.
  cv::Size SmallestFrame() const override;
  int Start(cv::Size frame) override;
  void Stop() override;
  cv::Point StartOfBox(const cv::Rect& box) const override;
  TargetBox StartWindow(const std::optional<cv::Rect>& box, const TargetBox& configured, cv::Size frame) const override;
  ImagePoint Pick(const cv::Mat& frame, ImagePoint start) override;
  void BeginFrame(const TargetBox& at) override;
  Sighting Init(const FrameView& view, const TargetBox& at) override;
  Sighting Update(const FrameView& view, const TargetBox& at, bool lost) override;
  TargetAngles AnglesOf(int W, int H, double f, const TargetBox& published) const override;
  Reshaped Resize(const TargetBox& at, double factor, cv::Size frame) override;
  Reshaped SetWindow(const TargetBox& at, unsigned width, unsigned height, cv::Size frame) override;
  std::optional<TargetBox> Nudge(const TargetBox& at, int dr, int dc) override;
  TargetBox Rescale(const TargetBox& at, double ratio, cv::Size frame) override;
  const cv::Mat& TemplateImage() const override;

  // The acceptance threshold the next search error is judged against.
  double ErrorThreshold() const { return errorThreshold_; }

 private:
  // Mean of the accepted errors after adding h.
  double AppendError(double h);

  SearchFunction search_;
  int searchWindowBound_ = 0;  // the window's width as the frame began
  DisplacementHistory displacements_;
  double errorThreshold_ = 0;
  double errorHistory_[kErrorHistorySize] = {};  // accepted search errors, never cleared
  int errorIndex_ = 0;
  int errorCount_ = 0;
  cv::Mat warped_;  // the other buffer of the turned previous picture
};

std::unique_ptr<TrackerMode> CreateExactMode();
