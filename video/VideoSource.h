#pragma once
// Opens a frame source by name: an image-sequence pattern ("frames/%04d.png"),
// a video file, a network stream ("http://127.0.0.1:8090/stream.mjpg") or a
// camera device ("/dev/video0"). Only the back ends that read such names are
// tried, so a name that opens nothing fails fast instead of probing every
// device driver the library knows.

#include <opencv2/videoio.hpp>
#include <string>

bool OpenVideoSource(const std::string& name, cv::VideoCapture& capture);

// A camera device or a network stream: its end is a drop, not the end of a
// recording ("http://...", "rtsp://...", "/dev/video0").
bool IsLiveSource(const std::string& name);
