#pragma once
// How well the head keeps the target on its optical axis: every served frame
// from the first reported track on, and each loss of a held track. Also how
// far the tracker's reported position lies from the point of the target it
// picked (the first position it reports), in the frame it measured: a served
// frame's line waits for the tracker's angles about it, taken to be the first
// that arrive before the next frame is served.
//
// With a file, per served frame one CSV line: the simulator's time, the head's
// and the target's angles now and the angle between them (degrees), the
// tracker's last reported status, the moment the frame shows, the bus clock
// (the candump log's, to match a frame with the tracker's messages about it);
// then, from the tracker's first answer on, where the point it picked on the
// target lies in the frame (pixels right and down of the principal point), and,
// when the tracker answered about this frame, its reported position and the
// distance between the two:
//
//   time_s,head_az,head_el,target_az,target_el,error_deg,status,shown_s,bus_s,
//     target_x_px,target_y_px,tracked_x_px,tracked_y_px,tracker_error_px
//   4.508,15.4323,0.0000,14.6139,0.0000,0.8193,1,4.418,1797268378.436,-3.1,0.1,-3.0,0.0,0.1
//
// Not thread-safe: the simulator calls it under its state lock.

#include <string>

#include "tools/headsim/CheckedFile.h"
#include "tools/headsim/SceneView.h"
#include "tools/headsim/SimWorld.h"

class CentringLog {
 public:
  explicit CentringLog(const CameraModel& camera) : camera_(camera) {}

  // Creates the CSV file with its header; false when it cannot be created (why: Problem()).
  bool Open(const std::string& path);
  // Closes the file; false when it could not be written whole.
  bool Close() { return csv_.Close(); }
  bool IsOpen() const { return csv_.IsOpen(); }
  std::string Problem() const { return csv_.Problem(); }

  // A track report's status after `previous`: the measuring starts with the
  // first track, and a held track that is lost or stopped counts as a lost lock.
  void TrackStatus(int previous, int status);
  bool Measuring() const { return measuring_; }
  // The tracker's target angles (degrees) while it tracks: its window's offset over a linear pixel scale.
  void Answer(double azimuth, double elevation);
  // A frame served now showing `shown`, with the tracker's last status.
  void Frame(const Pose& now, const Pose& shown, int status);
  // What the last served frame shows.
  const Pose& Shown() const { return shown_; }
  // Completes the last served frame's line with the tracker's answer about it.
  void CloseLine();
  // The two summary lines.
  void PrintSummary() const;

 private:
  const CameraModel camera_;
  CheckedFile csv_;
  bool measuring_ = false;
  long frames_ = 0;
  double sumSquares_ = 0, worst_ = 0;
  int locksLost_ = 0;
  std::string line_;  // the last served frame's line, without its ending
  Pose shown_{};      // what that frame shows
  bool answered_ = false;
  cv::Point2d tracked_;  // the tracker's answer, pixels right and down of the principal point
  bool anchored_ = false;
  cv::Point2d feature_;  // the picked point from the target's place, degrees of azimuth and elevation
  long measured_ = 0;    // frames answered while tracking
  double pixelSquares_ = 0, pixelWorst_ = 0;
};
