#pragma once
// The frames of one tracking run, from any of the inputs the tool takes:
//
//   /data/sequences/boat1     a reference-sequence folder: frames.txt lists its
//                             images ("img/000001.jpg", one per line, relative
//                             to the folder), read in that order
//   sample/img/%04d.png       an image-sequence pattern: from the lowest number
//                             in the folder to the highest; a frame missing,
//                             unreadable or of another size is an error
//   clip.mp4                  a video file
//
// Image sequences are taken as footage sampled every 100 ms (the reference
// footage runs at 10 frames a second); a video's interval comes from its frame
// rate when it states one. A frame file is read by ReadFrameFile (no frame
// larger than kMaxFrameSide a side); a video that ends before the frames its
// container states is named as cut short.

#include <opencv2/core/mat.hpp>
#include <opencv2/videoio.hpp>
#include <string>
#include <vector>

#include "video/ImageSequence.h"

class FrameSource {
 public:
  // Opens the input; false with a one-line reason in `error` when it cannot be read.
  bool Open(const std::string& name, std::string& error);
  // The next frame (8-bit, blue-green-red). False at the end, and with a reason
  // in `error` when a frame cannot be read.
  bool Read(cv::Mat& frame, std::string& error);
  // Milliseconds between two frames of the footage.
  int IntervalMs() const { return intervalMs_; }
  // The files the frames are read from (a sequence folder's frames.txt too).
  std::vector<std::string> Files() const;
  // How many frames the input holds, 0 when it does not say.
  int FrameCount() const { return frameCount_; }

 private:
  bool ReadVideo(cv::Mat& frame, std::string& error);

  std::string name_;  // as opened
  cv::VideoCapture capture_;
  ImageSequence sequence_;
  bool pattern_ = false;
  std::string folder_;
  std::vector<std::string> listed_;  // frames.txt of a reference folder
  size_t next_ = 0;
  int intervalMs_ = 100;
  int frameCount_ = 0;
  int read_ = 0;  // frames of a video read so far
};
