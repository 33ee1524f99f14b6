#include "Tracker/SiameseCrop.h"

#include <opencv2/imgproc.hpp>

cv::Mat SquareCrop(const cv::Mat& frame, cv::Point2d centre, double side, int out, const cv::Scalar& fill) {
  // Output pixel (u, v) samples the frame at centre + ((u, v) - (out - 1) / 2) * side / out.
  const double s = side / out;
  const cv::Matx23d toFrame(s, 0, centre.x - s * (out - 1) / 2, 0, s, centre.y - s * (out - 1) / 2);
  cv::Mat crop;
  cv::warpAffine(frame, crop, toFrame, cv::Size(out, out), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                 fill);
  return crop;
}

cv::Mat SquareCrop(const cv::Mat& frame, cv::Point2d centre, double side, int out) {
  return SquareCrop(frame, centre, side, out,
                    CropReadsBeyond(frame.size(), centre, side, out) ? CropFill(frame) : cv::Scalar());
}

bool CropReadsBeyond(cv::Size frame, cv::Point2d centre, double side, int out) {
  // The samples span centre -+ half; bilinear reads the pixel after each.
  const double half = side / out * (out - 1) / 2;
  const double spare = 1;
  return centre.x - half < spare || centre.y - half < spare || centre.x + half > frame.width - 1 - spare ||
         centre.y + half > frame.height - 1 - spare;
}

cv::Scalar CropFill(const cv::Mat& frame) { return cv::mean(frame); }
