#pragma once
// Reads one image file as a frame (8-bit, blue-green-red), and names every way
// it can fail instead of passing a damaged picture on or letting the image
// library's exception end the process:
//
//   "cannot be read: Permission denied"     the system's reason
//   "is empty"
//   "is 16000 x 16000 pixels, larger than the 8192 x 8192 a frame may be"
//   "is damaged (Premature end of JPEG file)"   a JPEG cut short or with
//                                               damaged data, which the
//                                               decoder would pass with a warning
//   "is damaged (not a readable image)"
//   "is not a picture of a type frames are read in (PNG, JPEG, BMP, TIFF, PNM, WebP)"
//
// Only those types are decoded: the image library would hand any other bytes
// to decoders (GDAL's) that open other files, or addresses, named inside them.
//
// The picture's size is read from the file's header (PNG, JPEG, BMP) before
// anything is decoded, so a small file that claims a huge picture costs
// nothing; other types are checked once decoded.

#include <opencv2/core/mat.hpp>
#include <string>

// The largest frame taken, a side: an 8-bit colour frame of this size is
// 192 MiB, and the tracker keeps several such buffers.
inline constexpr int kMaxFrameSide = 8192;

// Empty when a frame of this size is taken, else why not ("is 16000 x 16000
// pixels, larger than the 8192 x 8192 a frame may be").
std::string FrameSizeProblem(cv::Size size);

// The picture of the file in frame; false with what is wrong in `why`, to
// follow the file's name ("frame 15 (img/0015.png) " + why).
bool ReadFrameFile(const std::string& path, cv::Mat& frame, std::string& why);
