#pragma once
// One tracking mode behind the tracking step: the exact mode (appearance
// template and multi-start Lucas-Kanade search, Tracker/ExactMode.h) or the
// robust mode (a box followed by correlation filters, Tracker/RobustTracker.h),
// chosen once from tracker_mode when tracking starts. The step keeps the
// requests, the states and their time-outs, the angles and the publishing; a
// mode finds the target and keeps its window (the live tracking_row,
// tracking_col, window_width and window_height of ParameterSet).
//
//   std::unique_ptr<TrackerMode> mode = CreateTrackerMode(parameters.tracker_mode);  // Tracker/ModeFactory.h
//   Sighting first = mode->Init(view);       // state 1: take the target
//   Sighting next = mode->Update(view, lost);  // states 2 and 3: find it

#include <cstdint>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <optional>

#include "geometry/ImageGeometry.h"

// Hand-off stamps run this far behind the frame times of the head rotation history.
constexpr uint32_t kFrameDelayMs = 100;

// What a mode sees of one frame.
struct FrameView {
  int W = 0;
  int H = 0;
  const cv::Mat& grey;    // the grey frame in three channels (currentFrame)
  const cv::Mat& colour;  // the frame as handed over (trackerInput), 8-bit BGR
  uint32_t tPrev = 0;     // the two frames' times on the rotation history's clock
  uint32_t tNow = 0;
  double focalLength = 0;               // mm, on a 32 mm x 24 mm sensor
  double rollChange = 0;                // degrees the head rolled since the last frame
  Matrix3 rotation = IdentityMatrix();  // the head's turn between the two frames
};

// The camera's focal lengths in pixels for a W x H frame.
struct PixelFocal {
  double fx = 0;
  double fy = 0;
};
PixelFocal PixelFocalOf(int W, int H, double focalLength);

enum class Outcome {
  kFound,   // the target is where the sighting says (state 2)
  kMissed,  // not found in this frame (state 3)
  kFailed,  // the mode cannot go on (state 5)
};

struct Sighting {
  Outcome outcome = Outcome::kFailed;
  ImagePoint where;        // the position to publish for this frame
  bool searched = false;   // a search ran
  double searchError = 0;  // its error, negative when it failed
  double threshold = 0;    // what the error was judged against
  double confidence = 0;   // 0..1
};

// How a window change leaves a target being tracked or searched for.
enum class WindowChange {
  kRefused,  // outside the window's limits: nothing changed
  kLost,     // changed; the target is searched for again (state 3)
  kRetake,   // changed; the target is taken again at the new size (state 1)
};

class TrackerMode {
 public:
  virtual ~TrackerMode() = default;
  TrackerMode() = default;
  TrackerMode(const TrackerMode&) = delete;
  TrackerMode& operator=(const TrackerMode&) = delete;

  // The tracker_mode value this mode answers to.
  virtual int Kind() const = 0;
  // A start box given by a tool: the tracking position to begin from.
  virtual cv::Point StartOfBox(const cv::Rect& box) const = 0;
  // The first window before tracking starts, in a W x H frame: box when given,
  // else about the configured start.
  virtual void PlaceStartWindow(const std::optional<cv::Rect>& box, bool startGiven, cv::Size frame) const = 0;
  // The first target pick of the process, on the frame handed over (8-bit BGR).
  virtual void Pick(const cv::Mat& frame) = 0;
  // State 1: takes the target at the live window.
  virtual Sighting Init(const FrameView& view) = 0;
  // States 2 and 3 (lost): finds the target in this frame.
  virtual Sighting Update(const FrameView& view, bool lost) = 0;
  // Grow or shrink by factor, about the window's centre.
  virtual WindowChange Resize(double factor) = 0;
  // A window size asked for outright.
  virtual WindowChange SetWindow(unsigned width, unsigned height) = 0;
  // Moves a tracked target by (dr, dc); -1 when nothing changed.
  virtual int Nudge(int dr, int dc) = 0;
  // The focal length changed by ratio old / new.
  virtual void Rescale(double ratio) = 0;
  // The appearance the mode matches (float or 8-bit, the frame's channels).
  virtual const cv::Mat& TemplateImage() const = 0;
  // What the display adds to the tracking position and the markers to reach
  // the centre of the window it draws.
  virtual ImagePoint DrawnOffset(unsigned windowWidth, unsigned windowHeight) const = 0;
};

// Moves the window's top-left corner so that a wh x ww window resized to
// nh x nw keeps its centre.
void KeepCentre(unsigned ww, unsigned wh, unsigned nw, unsigned nh);
