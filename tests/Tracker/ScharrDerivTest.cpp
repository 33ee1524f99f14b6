// Our Scharr derivative against the library's Scharr filter, over the whole
// image and over regions.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "Tracker/ScharrDeriv.h"
#include "testkit/SearchImages.h"

namespace {

using search_images::Equal;
using search_images::RandomImage;

// The expected matrix is built from the library's x and y filters, interleaved channel by channel.
// Three channels therefore give six values a pixel: dx0, dy0, dx1, dy1, dx2, dy2. Both filters
// reflect the border without repeating the edge pixel, so edge pixels are held to that rule too.
TEST(ScharrDeriv, EqualsLibraryScharrOnEveryChannel) {
  for (const int cn : {1, 3}) {
    const cv::Mat image = RandomImage(cv::Size(37, 23), cn, cn);
    cv::Mat deriv(image.size(), CV_16SC(2 * cn));
    ScharrDeriv(image, deriv);
    cv::Mat dx, dy;
    cv::Scharr(image, dx, CV_16S, 1, 0, 1, 0, cv::BORDER_REFLECT_101);
    cv::Scharr(image, dy, CV_16S, 0, 1, 1, 0, cv::BORDER_REFLECT_101);
    std::vector<cv::Mat> parts;
    for (int c = 0; c < cn; ++c) {
      cv::Mat x, y;
      cv::extractChannel(dx, x, c);
      cv::extractChannel(dy, y, c);
      parts.push_back(x);
      parts.push_back(y);
    }
    cv::Mat expected;
    cv::merge(parts, expected);
    EXPECT_TRUE(Equal(deriv, expected)) << cn << " channels";
  }
}

TEST(ScharrDeriv, RegionWritesOnlyItsPixelsWithWholeImageValues) {
  const cv::Mat image = RandomImage(cv::Size(41, 29), 3, 5);
  cv::Mat whole(image.size(), CV_16SC(6)), part(image.size(), CV_16SC(6));
  ScharrDeriv(image, whole);
  for (const cv::Rect region : {cv::Rect(0, 0, 5, 4), cv::Rect(17, 9, 8, 11), cv::Rect(30, 20, 30, 30)}) {
    // Scharr values of an 8-bit image reach at most 16 * 255 = 4080, so 12345 marks a value nobody
    // wrote. The one-channel view lets every value be set and counted. The last region is clipped
    // to 11 x 9 pixels, so 594 values must change.
    part.reshape(1).setTo(12345);
    ScharrDeriv(image, part, region);
    const cv::Rect inside = region & cv::Rect(0, 0, image.cols, image.rows);
    EXPECT_TRUE(Equal(part(inside), whole(inside)));
    EXPECT_EQ(cv::countNonZero(part.reshape(1) != 12345), inside.area() * 6);
  }
}

}  // namespace
