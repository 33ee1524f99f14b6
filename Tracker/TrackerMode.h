#pragma once
// One tracking mode behind the tracking step (Tracker/TrackingStep.h): the
// exact mode (appearance template and multi-start Lucas-Kanade search,
// Tracker/ExactMode.h) or the robust mode (a box followed by correlation
// filters, Tracker/RobustTracker.h), made once for tracker_mode when the
// tracking thread starts. The step keeps the requests, the states and their
// time-outs, the angles, the live values and the publishing; a mode finds the
// target and hands back its box and markers, and writes none of them itself.
//
//   TrackingStep step(CreateTrackerMode(parameters.tracker_mode));  // Tracker/ModeFactory.h
//   // per frame the step calls, with the live box `at`:
//   mode.BeginFrame(at);
//   Sighting first = mode.Init(view, at);        // state 1: take the target
//   Sighting next = mode.Update(view, at, lost); // states 2 and 3: find it
//   // and writes next.box into tracking_row, tracking_col, window_width and
//   // window_height, next.markers into TargetTrack, and publishes next.where.

#include <cstdint>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <optional>
#include <string>

#include "geometry/ImageGeometry.h"

// Hand-off stamps run this far behind the frame times of the head rotation history.
constexpr uint32_t kFrameDelayMs = 100;

// The target as the step keeps it live: its centre point (tracking_row,
// tracking_col: the point the display draws the window about) and the
// window's size (window_width, window_height). The box in frame pixels has
// its top-left corner half the size (whole pixels, rounded down) above and
// left of the centre: centre (50, 100) with 20 x 21 is the box x 90, y 40.
struct TargetBox {
  int row = 0;
  int col = 0;
  unsigned width = 0;
  unsigned height = 0;

  cv::Rect Rect() const {
    return {col - static_cast<int>(width / 2), row - static_cast<int>(height / 2), static_cast<int>(width),
            static_cast<int>(height)};
  }
  ImagePoint Centre() const { return {row, col}; }
};
// The target box whose Rect() is r.
TargetBox BoxOfRect(const cv::Rect& r);
// The box moved, and shrunk where it must be, into a W x H frame: at most the
// frame's size, every pixel inside (unchanged when it lies inside already).
TargetBox FitIntoFrame(TargetBox box, int W, int H);
// A box mode's first window: the box when given, else the configured window,
// clipped to the frame and fitted into it.
TargetBox BoxStartWindow(const std::optional<cv::Rect>& box, const TargetBox& configured, cv::Size frame);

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

struct TargetAngles {
  double azimuth = 0;    // degrees, positive when the target lies left of centre
  double elevation = 0;  // degrees, positive when the target lies below centre
};

// The angles of a box's centre from the frame's centre, for focal length f
// (mm) and a 32 mm x 24 mm sensor imaged onto a W x H frame.
TargetAngles AnglesOfBox(int W, int H, double f, const cv::Rect& box);

enum class Outcome {
  kFound,   // the target is where the sighting says (state 2)
  kMissed,  // not found in this frame (state 3)
  kFailed,  // the mode cannot go on (state 5)
};

// The display's markers of a search: where the head's turn alone carries the
// target, and where the search started (the prediction). Centre points.
struct Markers {
  ImagePoint compensated;
  ImagePoint predicted;
};

// What a mode made of one frame.
struct Sighting {
  Outcome outcome = Outcome::kFailed;
  TargetBox box;                   // the live target from now on: the next frame's start
  ImagePoint where;                // the centre to publish for this frame (the exact mode, while lost, publishes
                                   // its search's result but starts the next frame from the prediction)
  std::optional<Markers> markers;  // when this frame moved them
  bool searched = false;           // a search ran
  double searchError = 0;          // its error, negative when it failed
  double threshold = 0;            // what the error was judged against
  double confidence = 0;           // 0..1
};

// How a window change leaves a target being tracked or searched for.
enum class WindowChange {
  kRefused,  // outside the window's limits: nothing changed
  kLost,     // changed; the target is searched for again (state 3)
  kRetake,   // changed; the target is taken again at the new size (state 1)
};

struct Reshaped {
  WindowChange change = WindowChange::kRefused;
  TargetBox box;  // the live target after the change (the one given when refused)
};

class TrackerMode {
 public:
  virtual ~TrackerMode() = default;
  TrackerMode() = default;
  TrackerMode(const TrackerMode&) = delete;
  TrackerMode& operator=(const TrackerMode&) = delete;

  // The tracker_mode value this mode answers to.
  virtual int Kind() const = 0;
  // The smallest frame the mode can track in; the step refuses smaller ones by name.
  virtual cv::Size SmallestFrame() const = 0;
  // A new frame size (the tracking thread's first frame, or a frame of another
  // size): the mode sets up its buffers, and the tracker's images (StartTemplate)
  // that every mode reads. 0 when ready.
  virtual int Start(cv::Size frame) = 0;
  // The buffers released (the tracking thread ends or the frame size changes).
  virtual void Stop() = 0;

  // A start box given by a tool: the start point (the target's centre).
  virtual cv::Point StartOfBox(const cv::Rect& box) const = 0;
  // The first window before tracking starts, in a frame of `frame`: the box
  // when given, else about the configured start.
  virtual TargetBox StartWindow(const std::optional<cv::Rect>& box, const TargetBox& configured,
                                cv::Size frame) const = 0;
  // The first target pick of the process, on the frame handed over (8-bit
  // BGR), from the configured start: where tracking starts.
  virtual ImagePoint Pick(const cv::Mat& frame, ImagePoint start) = 0;

  // Every frame, before any request is taken, with the live target.
  virtual void BeginFrame(const TargetBox& /*at*/) {}
  // State 1: takes the target at the live box.
  virtual Sighting Init(const FrameView& view, const TargetBox& at) = 0;
  // States 2 and 3 (lost): finds the target in this frame, from the live box.
  virtual Sighting Update(const FrameView& view, const TargetBox& at, bool lost) = 0;
  // The angles reported to the head for the published centre and window.
  virtual TargetAngles AnglesOf(int W, int H, double f, const TargetBox& published) const {
    return AnglesOfBox(W, H, f, published.Rect());
  }

  // Grow or shrink by factor, about the window's centre, in a frame of `frame`.
  virtual Reshaped Resize(const TargetBox& at, double factor, cv::Size frame) = 0;
  // A window size asked for outright.
  virtual Reshaped SetWindow(const TargetBox& at, unsigned width, unsigned height, cv::Size frame) = 0;
  // Moves a tracked target by (dr, dc): the moved target, or nothing when refused.
  virtual std::optional<TargetBox> Nudge(const TargetBox& at, int dr, int dc) = 0;
  // The focal length changed by ratio old / new: the target at its new size.
  virtual TargetBox Rescale(const TargetBox& at, double ratio, cv::Size frame) = 0;
  // The appearance the mode matches (float or 8-bit, the frame's channels).
  virtual const cv::Mat& TemplateImage() const = 0;
};

// Why a frame of `frame` is too small for the mode, or empty when it is not
// (an empty frame is not refused: the mode stops the target on it).
std::string TooSmallFor(const TrackerMode& mode, cv::Size frame);
