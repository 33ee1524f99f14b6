#pragma once
// Writes the footage as the operator window shows it: each frame with its
// number ("NoP: 12"), the tracking window coloured by the tracking state and
// the three 4 x 4 tracker markers, drawn with the window's own overlay
// geometry (FrameOverlay) on a surface the size of the frame.
//
// The file type follows the name: "run.avi" (Motion JPEG), "run.mp4"
// (MPEG-4), or an image pattern with one decimal field such as
// "annotated/%04d.png" (annotated/0001.png for frame 1, in any type the image
// library writes).

#include <opencv2/core/mat.hpp>
#include <opencv2/videoio.hpp>
#include <string>

#include "tools/track/TrackRun.h"

class AnnotatedVideo {
 public:
  // True when the name has a type this writer knows.
  static bool KnownType(const std::string& path);

  AnnotatedVideo(std::string path, int frameIntervalMs) : path_(std::move(path)), intervalMs_(frameIntervalMs) {}
  // Draws and appends one frame; the file is created with the first. False
  // with a reason when it cannot be written.
  bool Write(const cv::Mat& frame, const FrameRecord& record, std::string& error);
  // Closes a video and reads it back: the video library drops write errors (a
  // full disk) without a word, so a file that does not hold every frame written
  // is the only sign. False with the reason when it falls short.
  bool Finish(std::string& error);

 private:
  std::string path_;
  int intervalMs_;
  cv::VideoWriter writer_;
  cv::Size size_;
  int written_ = 0;
};

// Draws the overlay's outlines into the picture at the overlay's coordinates.
void DrawOverlay(cv::Mat& picture, const FrameOverlay& overlay);
