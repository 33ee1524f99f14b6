#include "video/VideoSource.h"

bool OpenVideoSource(const std::string& name, cv::VideoCapture& capture) {
  for (int api : {cv::CAP_FFMPEG, cv::CAP_IMAGES, cv::CAP_V4L2}) {
    try {
      if (capture.open(name, api) && capture.isOpened()) return true;
    } catch (const cv::Exception&) {
      // A back end that refuses the name (an empty one, say) throws; try the next.
    }
  }
  capture.release();
  return false;
}

bool IsLiveSource(const std::string& name) {
  return name.find("://") != std::string::npos || name.rfind("/dev/", 0) == 0;
}
