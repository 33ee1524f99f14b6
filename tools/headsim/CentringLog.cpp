/*
 * Scores each served camera frame twice: by the head's angle off the target, and by the pixel
 * distance between the tracker's answer and the point it first picked. Frame() finishes the
 * previous frame's line and starts a new one, Answer() supplies the tracker's position in between,
 * and CloseLine() joins both halves. The last frame has no successor, so CloseLine() must be
 * called once more before PrintSummary().
 */
#include "tools/headsim/CentringLog.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "tools/headsim/SimBus.h"

bool CentringLog::Open(const std::string& path) {
  if (!csv_.Open(path)) return false;
  csv_.Write(
      "time_s,head_az,head_el,target_az,target_el,error_deg,status,shown_s,bus_s,"
      "target_x_px,target_y_px,tracked_x_px,tracked_y_px,tracker_error_px\n");
  return true;
}

void CentringLog::TrackStatus(int previous, int status) {
  // Only leaving the tracking state counts, so tracking, lost, stopped is one lost lock, not two.
  if (previous == kStatusTracking && (status == kStatusLost || status == kStatusStopped) && measuring_) ++locksLost_;
  if (status == kStatusTracking) measuring_ = true;
}

void CentringLog::Answer(double azimuth, double elevation) {
  if (answered_) return;
  answered_ = true;
  // Azimuth grows to the left but pixels to the right, hence the minus: 1 degree at fx = 1000
  // gives about -17.5 px.
  tracked_ = {-azimuth * M_PI / 180 * camera_.fx, elevation * M_PI / 180 * camera_.fy};
}

void CentringLog::Frame(const Pose& now, const Pose& shown, int status) {
  // Must run first: line_, shown_ and answered_ still describe the previous frame here and are
  // overwritten below.
  CloseLine();
  const double error = AngleOffAxis(now.targetAzimuth, now.targetElevation, now.azimuth, now.elevation);
  if (csv_.IsOpen()) {
    char line[200];
    const double bus = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::snprintf(line, sizeof line, "%.3f,%.4f,%.4f,%.4f,%.4f,%.4f,%d,%.3f,%.6f", now.time, now.azimuth, now.elevation,
                  now.targetAzimuth, now.targetElevation, error, status, shown.time, bus);
    line_ = line;
  }
  shown_ = shown;
  answered_ = false;
  if (!measuring_) return;
  ++frames_;
  sumSquares_ += error * error;
  worst_ = std::max(worst_, error);
}

void CentringLog::CloseLine() {
  const Pose& s = shown_;
  const cv::Point2d principal(camera_.cx, camera_.cy);
  // Fixed once, at the first answer while measuring; later frames are judged against this same
  // offset from the target.
  if (answered_ && measuring_ && !anchored_) {
    const cv::Point2d d = DirectionOfPixel(camera_, principal + tracked_, s.azimuth, s.elevation);
    feature_ = {d.x - s.targetAzimuth, d.y - s.targetElevation};
    anchored_ = true;
  }
  cv::Point2d truth;
  if (anchored_) {
    truth = ProjectDirection(camera_, s.targetAzimuth + feature_.x, s.targetElevation + feature_.y, s.azimuth,
                             s.elevation) -
            principal;
  }
  const double miss = cv::norm(tracked_ - truth);
  if (answered_ && anchored_) {
    ++measured_;
    pixelSquares_ += miss * miss;
    pixelWorst_ = std::max(pixelWorst_, miss);
  }
  // Without a CSV file line_ stays empty, yet the sums above are still updated.
  if (line_.empty()) return;
  // Five commas in each variant keep every row at the header's 14 columns.
  char tail[100] = ",,,,,";
  if (anchored_ && answered_) {
    std::snprintf(tail, sizeof tail, ",%.1f,%.1f,%.1f,%.1f,%.1f", truth.x, truth.y, tracked_.x, tracked_.y, miss);
  } else if (anchored_) {
    std::snprintf(tail, sizeof tail, ",%.1f,%.1f,,,", truth.x, truth.y);
  }
  csv_.Write(line_ + tail + "\n");
  line_.clear();
}

void CentringLog::PrintSummary() const {
  std::printf("headsim: centring error rms %.3f deg, max %.3f deg over %ld frames; lock lost %d times\n",
              frames_ ? std::sqrt(sumSquares_ / frames_) : 0.0, worst_, frames_, locksLost_);
  std::printf("headsim: tracker position error rms %.1f px, max %.1f px over %ld frames\n",
              measured_ ? std::sqrt(pixelSquares_ / measured_) : 0.0, pixelWorst_, measured_);
}
