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

cv::Scalar CropFill(const cv::Mat& frame) { return cv::mean(frame); }
