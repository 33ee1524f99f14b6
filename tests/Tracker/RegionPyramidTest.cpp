// The region pyramid against the library: every pixel it computes, padding
// included, equals the pixel of buildOpticalFlowPyramid; the level count
// follows the library.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "Tracker/RegionPyramid.h"
#include "testkit/SearchImages.h"

namespace {

using search_images::Equal;
using search_images::RandomImage;

// The level together with `pad` pixels of its buffer on every side.
cv::Mat Padded(cv::Mat level, cv::Size pad) {
  // Widens the view into the buffer around the level. The header is a copy, so the caller's view
  // stays as it was, but the pixels are shared; adjustROI stops at the buffer's edge, so the
  // padding must really be there.
  level.adjustROI(pad.height, pad.height, pad.width, pad.width);
  return level;
}

TEST(RegionPyramid, LevelCountFollowsTheLibrary) {
  // Halving rounds up and must leave both sides larger than the window: with window 21, 43 halves
  // to 22 and gives a level 1, while 42 halves to 21 and stays at level 0.
  for (const cv::Size size : {cv::Size(704, 576), cv::Size(90, 300), cv::Size(43, 43), cv::Size(42, 42),
                              cv::Size(15, 12), cv::Size(170, 88)}) {
    for (const int win : {16, 20, 21}) {
      std::vector<cv::Mat> pyramid;
      const int levels = cv::buildOpticalFlowPyramid(cv::Mat(size, CV_8UC3, cv::Scalar::all(0)), pyramid,
                                                     cv::Size(win, win), 3, false);
      EXPECT_EQ(PyramidLevels(size, cv::Size(win, win), 3), levels) << size << " window " << win;
    }
  }
}

TEST(RegionPyramid, ComputedPixelsEqualTheLibraryPyramid) {
  const cv::Size win(20, 20);
  // The odd size makes the halving round up (203, 102, 51) and ends at level 2; the larger one
  // reaches the limit of 3.
  for (const cv::Size size : {cv::Size(203, 151), cv::Size(704, 576)}) {
    const cv::Mat image = RandomImage(size, 3, size.width);
    std::vector<cv::Mat> reference;
    // Without derivatives the library stores one image per level, which is why reference[level] is
    // the right index below.
    const int levels =
        cv::buildOpticalFlowPyramid(image, reference, win, 3, false, cv::BORDER_REFLECT_101, cv::BORDER_CONSTANT, true);
    RegionPyramid pyramid;
    pyramid.Reset(image, win, 3);
    ASSERT_EQ(pyramid.MaxLevel(), levels);
    cv::RNG rng(size.height);
    // One pyramid serves all forty trials, so later requests meet regions that earlier ones have
    // already computed.
    for (int trial = 0; trial < 40; ++trial) {
      const int level = rng.uniform(0, levels + 1);
      const cv::Size ls = pyramid.Level(level).size();
      // Corners well into the padding on every side, and rectangles inside.
      const cv::Rect rect(rng.uniform(-win.width - 5, ls.width + 5), rng.uniform(-win.height - 5, ls.height + 5),
                          rng.uniform(1, 40), rng.uniform(1, 40));
      pyramid.Ensure(level, rect);
      const cv::Rect valid = pyramid.Valid(level);
      const cv::Rect buffer(-win.width, -win.height, ls.width + 2 * win.width, ls.height + 2 * win.height);
      // Only the part of the request inside the padded buffer has to be computed; a rectangle
      // wholly outside leaves an empty intersection and asks for nothing.
      ASSERT_EQ(valid & (rect & buffer), rect & buffer);
      // Level coordinates start at -20 in the padding, buffer coordinates at 0. The comparison
      // covers the whole valid region, so pixels from earlier trials are checked again.
      const cv::Rect inBuffer = valid + cv::Point(win.width, win.height);
      ASSERT_TRUE(Equal(Padded(pyramid.Level(level), win)(inBuffer), Padded(reference[level], win)(inBuffer)))
          << "level " << level << " rect " << rect;
    }
  }
}

// Without a window, level 0 is the image's own pixels (a region of a larger
// image included) and every level computed, wherever asked, equals the
// library's halving of the whole level below.
TEST(RegionPyramid, WithoutAWindowLevelsEqualHalvingsOfTheImage) {
  const cv::Mat whole = RandomImage(cv::Size(330, 260), 3, 7);
  for (const cv::Mat& image : {whole, whole(cv::Rect(17, 9, 203, 151))}) {
    std::vector<cv::Mat> reference;
    cv::buildPyramid(image, reference, 3);
    RegionPyramid pyramid;
    pyramid.Reset(image, cv::Size(), 3);
    ASSERT_EQ(pyramid.MaxLevel(), 3);
    EXPECT_EQ(pyramid.Level(0).data, image.data);
    cv::RNG rng(image.cols);
    for (int trial = 0; trial < 40; ++trial) {
      const int level = rng.uniform(1, 4);
      const cv::Size ls = pyramid.Level(level).size();
      const cv::Rect rect(rng.uniform(-5, ls.width), rng.uniform(-5, ls.height), rng.uniform(1, 30),
                          rng.uniform(1, 30));
      pyramid.Ensure(level, rect);
      const cv::Rect valid = pyramid.Valid(level);
      ASSERT_EQ(valid & rect, rect & cv::Rect(cv::Point(), ls));
      ASSERT_TRUE(Equal(pyramid.Level(level)(valid), reference[level](valid))) << "level " << level << " rect " << rect;
    }
  }
}

}  // namespace
