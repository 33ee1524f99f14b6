#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "tools/headsim/SceneView.h"

namespace {

TEST(SceneView, TargetCornerLiesWhereTheCameraProjectsIt) {
  const CameraModel camera;
  const WorldTarget target{1.0, -0.5};
  SceneView scene(camera, target);
  for (const auto& head : {cv::Point2d(0, 0), cv::Point2d(2.0, 1.0), cv::Point2d(-3.0, -0.5)}) {
    const cv::Mat frame = scene.Render(head.x, head.y);
    const cv::Point2d p = scene.Project(target.azimuth, target.elevation, head.x, head.y);
    // Bright top-left and bottom-right quadrants meet dark ones at the projected corner.
    auto grey = [&](double dx, double dy) { return frame.at<cv::Vec3b>(cvRound(p.y + dy), cvRound(p.x + dx))[0]; };
    EXPECT_GT(grey(-6, -6), 170) << head;
    EXPECT_GT(grey(6, 6), 170) << head;
    EXPECT_LT(grey(6, -6), 85) << head;
    EXPECT_LT(grey(-6, 6), 85) << head;
  }
  // A head turned to a lower azimuth sees the target further left.
  EXPECT_LT(scene.Project(0, 0, -1, 0).x, scene.Project(0, 0, 0, 0).x);
  EXPECT_GT(scene.Project(0, 0, 0, -1).y, scene.Project(0, 0, 0, 0).y);
}

// The simulator judges the tracker's position by the world direction under
// the pixel it first reports: that direction must project back to the pixel.
TEST(SceneView, PixelDirectionProjectsBackToItsPixel) {
  const CameraModel camera{1500, 1636.4, 342, 278};
  for (const auto& head : {cv::Point2d(0, 0), cv::Point2d(12.0, -3.0), cv::Point2d(-7.0, 5.0)}) {
    for (const auto& pixel : {cv::Point2d(342, 278), cv::Point2d(10, 20), cv::Point2d(700, 570)}) {
      const cv::Point2d d = DirectionOfPixel(camera, pixel, head.x, head.y);
      EXPECT_LT(cv::norm(ProjectDirection(camera, d.x, d.y, head.x, head.y) - pixel), 1e-6) << head << pixel;
    }
  }
  EXPECT_LT(cv::norm(DirectionOfPixel(camera, {342, 278}, 2.0, -1.0) - cv::Point2d(2.0, -1.0)), 1e-9);
}

}  // namespace
