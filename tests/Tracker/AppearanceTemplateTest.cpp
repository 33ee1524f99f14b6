#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <opencv2/core.hpp>

#include "Tracker/AppearanceTemplate.h"
#include "head/TargetTrack.h"
#include "settings/ParameterSet.h"
#include "testkit/Records.h"

namespace {

// A frame whose every pixel differs from its neighbours, so that a misplaced
// cell shows.
cv::Mat PatternFrame(int rows, int cols, int seed = 0) {
  cv::Mat frame(rows, cols, CV_8UC3);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      frame.at<cv::Vec3b>(r, c) =
          cv::Vec3b((r * 7 + c * 13 + seed) % 256, (r * 11 + c * 3 + seed) % 256, (r * 5 + c * 17 + seed) % 256);
    }
  }
  return frame;
}

cv::Vec3f Cell(int r, int c) { return trackerImages.templateImage.at<cv::Vec3f>(r, c); }
cv::Vec3f Pixel(const cv::Mat& frame, int r, int c) { return cv::Vec3f(frame.at<cv::Vec3b>(r, c)); }

class TemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetParameters();
    ResetTrack();
    Start(160, 120);
  }
  void TearDown() override { StopTemplate(); }

  void Start(int width, int height) {
    StartTemplate(width, height);
    frame = PatternFrame(height, width);
    frame.copyTo(trackerImages.currentFrame);
  }
  // Every cell 1..rows x 1..cols equals the frame at (r0 + r, c0 + c).
  void ExpectRegion(const cv::Mat& source, int r0, int c0, int rows, int cols) {
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c) ASSERT_EQ(Cell(r, c), Pixel(source, r0 + r, c0 + c)) << r << "," << c;
  }
  void FillTemplate(int seed) {
    cv::Mat& t = trackerImages.templateImage;
    for (int r = 0; r < t.rows; ++r) {
      for (int c = 0; c < t.cols; ++c) {
        t.at<cv::Vec3f>(r, c) = cv::Vec3f(r * 3 + c + seed, r + c * 5, (r * c + seed) % 97);
      }
    }
  }

  cv::Mat frame;
};

TEST_F(TemplateTest, StartAllocatesZeroImagesAndPostsRestart) {
  const TrackerImages& t = trackerImages;
  EXPECT_EQ(t.previousFrame.size(), cv::Size(160, 120));
  EXPECT_EQ(t.pastedFrame.type(), CV_8UC3);
  EXPECT_EQ(t.acquisitionMask.type(), CV_8UC1);
  EXPECT_EQ(t.templateImage.type(), CV_32FC3);
  EXPECT_GE(t.templateImage.rows, 61);
  EXPECT_EQ(cv::countNonZero(t.templateImage.reshape(1)), 0);
  EXPECT_TRUE(targetTrack.published.restartPending);
  StopTemplate();
  EXPECT_TRUE(t.templateImage.empty());
  EXPECT_EQ(CaptureTemplate(frame, 50, 50, 1.0), -1);
}

TEST_F(TemplateTest, BlendMaskIsADiscAroundTheUpdateCentre) {
  const cv::Mat& m = trackerImages.templateMask;
  // 20 x 20 window, 30 x 30 update area: radius sqrt(200) around (14.5, 14.5).
  EXPECT_EQ(m.at<uint8_t>(14, 14), 1);
  EXPECT_EQ(m.at<uint8_t>(1, 14), 1);  // 14.5^2 + 0.5^2 = 182.5
  EXPECT_EQ(m.at<uint8_t>(0, 14), 0);  // 210.5
  EXPECT_EQ(m.at<uint8_t>(5, 5), 1);   // 2 x 9.5^2 = 180.5
  EXPECT_EQ(m.at<uint8_t>(4, 4), 0);   // 2 x 10.5^2 = 220.5
  EXPECT_EQ(m.at<uint8_t>(29, 14), 0);
  EXPECT_EQ(m.at<uint8_t>(60, 60), 0);
  // Rows measured against the update width, columns against the update height.
  parameters.window_height = 20;
  parameters.update_height = 30;
  parameters.window_width = 10;
  parameters.update_width = 16;
  ComputeBlendMask();
  EXPECT_EQ(m.at<uint8_t>(7, 1), 1);    // (1 - 14.5)^2 + (7 - 7.5)^2 = 182.5
  EXPECT_EQ(m.at<uint8_t>(7, 0), 0);    // 210.5
  EXPECT_EQ(m.at<uint8_t>(21, 14), 1);  // 13.5^2 + 0.25: the disc runs past the 16 rows
}

TEST_F(TemplateTest, CaptureWithAlphaOneReproducesTheRegion) {
  // 30 x 30 update area: the region starts at (row - 16, col - 17).
  ASSERT_EQ(CaptureTemplate(frame, 50, 60, 1.0), 0);
  ExpectRegion(frame, 34, 43, 30, 30);
  // Cells outside the update area stay as they were.
  EXPECT_EQ(Cell(31, 31), cv::Vec3f(0, 0, 0));
  EXPECT_EQ(Cell(0, 5), cv::Vec3f(0, 0, 0));
}

TEST_F(TemplateTest, CaptureBlendsInsideTheMaskAndReplacesOutside) {
  ASSERT_EQ(CaptureTemplate(frame, 50, 60, 1.0), 0);
  const cv::Mat second = PatternFrame(120, 160, 40);
  ASSERT_EQ(CaptureTemplate(second, 50, 60, 0.25), 0);
  const cv::Vec3f inside = 0.25f * Pixel(second, 34 + 15, 43 + 15) + 0.75f * Pixel(frame, 34 + 15, 43 + 15);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(Cell(15, 15)[k], inside[k], 1e-4);
  EXPECT_EQ(Cell(1, 1), Pixel(second, 35, 44));  // outside the disc
}

TEST_F(TemplateTest, CaptureBoundsAndRegionOrigin) {
  // Default margins 5: the update area must lie inside the frame.
  struct Case {
    int row, col, result;
  } cases[] = {
      {5, 50, 0},   {4, 50, -1},   {50, 5, 0},
      {50, 4, -1},  {114, 50, -1},  // row + 30 - 5 = 139 >= ... no: 114 + 25 = 139 >= 120
      {94, 50, 0},  {95, 50, -1},   // 95 + 25 = 120 = frame height
      {50, 134, 0}, {50, 135, -1},  // 135 + 25 = 160 = frame width
  };
  for (const Case& c : cases) {
    StartTemplate(160, 120);
    EXPECT_EQ(CaptureTemplate(frame, c.row, c.col, 1.0), c.result) << c.row << "," << c.col;
    if (c.result != 0) {
      EXPECT_EQ(cv::countNonZero(trackerImages.templateImage.reshape(1)), 0);
    }
  }
  // Near the top and left borders the region moves inside the frame.
  ASSERT_EQ(CaptureTemplate(frame, 5, 5, 1.0), 0);
  ExpectRegion(frame, -1, -1, 30, 30);
  ASSERT_EQ(CaptureTemplate(frame, 20, 10, 1.0), 0);
  ExpectRegion(frame, 4, -1, 30, 30);
}

// What is taken at a position is pasted back at the same pixels, so the
// search sees the template's appearance centred on the target point.
TEST_F(TemplateTest, PasteReturnsTheCaptureToItsPlace) {
  for (unsigned window : {20u, 21u, 40u}) {
    parameters.window_height = parameters.window_width = window;
    parameters.update_height = parameters.update_width = UpdateSizeForWindow(window);
    ComputeBlendMask();
    ASSERT_EQ(CaptureTemplate(frame, 60, 70, 1.0), 0);
    trackerImages.previousFrame.setTo(0);
    PasteTemplate(60, 70);
    const int size = static_cast<int>(parameters.update_width) - 1;
    const cv::Rect block(70 - size / 2 - 2, 60 - size / 2 - 1, size, size);
    const cv::Mat& pasted = trackerImages.pastedFrame;
    EXPECT_EQ(cv::norm(pasted(block), frame(block), cv::NORM_INF), 0) << window;
    cv::Mat rest = pasted.clone();
    rest(block).setTo(0);
    EXPECT_EQ(cv::countNonZero(rest.reshape(1)), 0) << window;
  }
}

TEST_F(TemplateTest, PasteKeepsAFivePixelMargin) {
  FillTemplate(0);
  frame.copyTo(trackerImages.previousFrame);
  // Origin (row - 15, col - 16); block of 29 x 29 cells from cell (1, 1).
  PasteTemplate(20, 50);
  const cv::Mat& pasted = trackerImages.pastedFrame;
  for (int r = 0; r < 29; ++r) {
    for (int c = 0; c < 29; ++c) {
      cv::Vec3b expected;
      for (int k = 0; k < 3; ++k) expected[k] = cv::saturate_cast<uint8_t>(Cell(r + 1, c + 1)[k]);
      ASSERT_EQ(pasted.at<cv::Vec3b>(5 + r, 34 + c), expected);
    }
  }
  EXPECT_EQ(pasted.at<cv::Vec3b>(4, 50), frame.at<cv::Vec3b>(4, 50));
  EXPECT_EQ(pasted.at<cv::Vec3b>(34, 50), frame.at<cv::Vec3b>(34, 50));

  const int skipped[][2] = {{19, 50}, {20, 20}, {120 - 5 - 29 + 15 + 1, 50}, {50, 160 - 5 - 29 + 16 + 1}};
  for (const auto& p : skipped) {
    PasteTemplate(p[0], p[1]);
    EXPECT_EQ(cv::norm(pasted, frame, cv::NORM_INF), 0) << p[0] << "," << p[1];
  }
  PasteTemplate(120 - 5 - 29 + 15, 160 - 5 - 29 + 16);  // touches the margin on the far sides
  EXPECT_GT(cv::norm(pasted, frame, cv::NORM_INF), 0);
}

TEST_F(TemplateTest, RotationByZeroChangesNothingInsideTheUpdateArea) {
  FillTemplate(3);
  const cv::Mat before = trackerImages.templateImage.clone();
  RotateTemplate(0.0);
  const cv::Rect area(0, 0, 30, 30);
  EXPECT_EQ(cv::norm(trackerImages.templateImage(area), before(area), cv::NORM_INF), 0);
}

TEST_F(TemplateTest, RotationByHalfTurnMirrorsTheDisc) {
  FillTemplate(3);
  const cv::Mat before = trackerImages.templateImage.clone();
  RotateTemplate(std::numbers::pi);
  const cv::Mat& m = trackerImages.templateMask;
  for (int i = 0; i < 30; ++i) {
    for (int j = 0; j < 30; ++j) {
      const cv::Vec3f expected =
          m.at<uint8_t>(i, j) ? before.at<cv::Vec3f>(29 - i, 29 - j) : before.at<cv::Vec3f>(i, j);
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(Cell(i, j)[k], expected[k], 1e-3) << i << "," << j;
    }
  }
}

TEST_F(TemplateTest, RotationOfATallWindowStaysInsideTheBuffers) {
  parameters.window_height = 40;
  parameters.update_height = 58;
  parameters.window_width = 10;
  parameters.update_width = 16;
  ComputeBlendMask();
  FillTemplate(1);
  for (double angle : {0.3, -1.2, 2.5}) RotateTemplate(angle);
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 58; ++j) {
      for (int k = 0; k < 3; ++k) ASSERT_TRUE(std::isfinite(Cell(i, j)[k]));
    }
  }
}

// A 42-pixel window gives an update area of 60: capture addresses cell 60.
TEST_F(TemplateTest, UpdateSizeSixtyFitsTheBuffers) {
  Start(200, 160);
  parameters.tracking_row = 80;
  parameters.tracking_col = 100;
  ResizeTemplate(42, 42, 80, 100);
  EXPECT_EQ(parameters.update_height, 60u);
  EXPECT_EQ(parameters.update_width, 60u);
  ASSERT_EQ(CaptureTemplate(frame, 80, 100, 1.0), 0);
  ExpectRegion(frame, 80 - 31, 100 - 32, 60, 60);
  RotateTemplate(0.2);
  frame.copyTo(trackerImages.previousFrame);
  PasteTemplate(80, 100);

  // A short wide window near the right border: the region moves left so
  // that cell 60 is the frame's last column.
  parameters.window_height = 10;
  parameters.update_height = 16;
  ComputeBlendMask();
  ASSERT_EQ(CaptureTemplate(frame, 80, 200 - 8, 1.0), 0);
  for (int r = 1; r <= 16; ++r) ASSERT_EQ(Cell(r, 60), Pixel(frame, 80 - 9 + r, 199));
}

// The guards pair the column with the update height; a short window much
// wider than the frame passes them, but its columns do not fit.
TEST_F(TemplateTest, CaptureRejectsAnUpdateAreaWiderThanTheFrame) {
  Start(50, 100);
  parameters.window_height = 10;
  parameters.update_height = 16;
  parameters.window_width = 42;
  parameters.update_width = 60;
  ComputeBlendMask();
  EXPECT_EQ(CaptureTemplate(frame, 20, 20, 1.0), -1);
}

TEST_F(TemplateTest, ResizeRecentresTheOldTemplate) {
  parameters.tracking_row = 60;
  parameters.tracking_col = 80;
  FillTemplate(7);
  const cv::Mat before = trackerImages.templateImage.clone();
  ResizeTemplate(40, 40, 60, 80);
  EXPECT_EQ(parameters.window_width, 40u);
  EXPECT_EQ(parameters.update_height, 58u);
  // Old cells 1..30 move by (58 - 30) / 2 = 14; the rest comes from the frame.
  for (int r = 1; r <= 30; ++r)
    for (int c = 1; c <= 30; ++c) ASSERT_EQ(Cell(r + 14, c + 14), before.at<cv::Vec3f>(r, c));
  EXPECT_EQ(Cell(1, 1), Pixel(frame, 60 - 29, 80 - 30));
  EXPECT_EQ(Cell(58, 58), Pixel(frame, 60 - 30 + 58, 80 - 31 + 58));
  EXPECT_EQ(trackerImages.templateMask.at<uint8_t>(28, 1), 1);  // radius sqrt(800) about 28.5

  ResizeTemplate(20, 20, 60, 80);  // back: the centre of the large template
  for (int r = 1; r <= 30; ++r)
    for (int c = 1; c <= 30; ++c) ASSERT_EQ(Cell(r, c), before.at<cv::Vec3f>(r, c));
}

TEST_F(TemplateTest, RescaleSamplesAboutTheUpdateCentre) {
  parameters.tracking_row = 60;
  parameters.tracking_col = 80;
  FillTemplate(5);
  const cv::Mat before = trackerImages.templateImage.clone();
  RescaleTemplate(1.0);
  const cv::Rect area(1, 1, 30, 30);
  EXPECT_EQ(cv::norm(trackerImages.templateImage(area), before(area), cv::NORM_INF), 0);

  // Zooming in (ratio 0.5): cell 1 shows the old cell 15.5 - 14.5 / 2 = 8.25.
  RescaleTemplate(0.5);
  const cv::Vec3f &a = before.at<cv::Vec3f>(8, 8), &b = before.at<cv::Vec3f>(8, 9);
  const cv::Vec3f &c = before.at<cv::Vec3f>(9, 8), &d = before.at<cv::Vec3f>(9, 9);
  const cv::Vec3f expected = 0.75f * (0.75f * a + 0.25f * b) + 0.25f * (0.75f * c + 0.25f * d);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(Cell(1, 1)[k], expected[k], 1e-3);

  // Zooming out (ratio 3): cell r shows 3r - 31; what falls outside the old
  // update area comes from the frame, scaled alike.
  const cv::Mat scaled = trackerImages.templateImage.clone();
  RescaleTemplate(3.0);
  EXPECT_EQ(Cell(15, 15), scaled.at<cv::Vec3f>(14, 14));
  EXPECT_EQ(Cell(17, 16), scaled.at<cv::Vec3f>(20, 17));
  EXPECT_EQ(Cell(1, 1), Pixel(frame, 44 - 28, 63 - 28));
  EXPECT_EQ(Cell(30, 16), Pixel(frame, 44 + 59, 63 + 17));
}

TEST_F(TemplateTest, RescaleFillsOutsideTheFrameWithGrey) {
  parameters.tracking_row = 5;
  parameters.tracking_col = 5;
  RescaleTemplate(4.0);
  EXPECT_EQ(Cell(1, 1), cv::Vec3f(128, 128, 128));
}

TEST_F(TemplateTest, NudgeMovesTargetAndTemplateWhileTracking) {
  parameters.tracking_row = 50;
  parameters.tracking_col = 60;
  FillTemplate(2);
  const cv::Mat before = trackerImages.templateImage.clone();
  EXPECT_EQ(NudgeTemplate(2, 3), -1);  // not tracking
  targetTrack.state = kTracking;
  ASSERT_EQ(NudgeTemplate(2, 3), 0);
  EXPECT_EQ(parameters.tracking_row, 52);
  EXPECT_EQ(parameters.tracking_col, 63);
  for (int r = 1; r <= 28; ++r)
    for (int c = 1; c <= 27; ++c) ASSERT_EQ(Cell(r, c), before.at<cv::Vec3f>(r + 2, c + 3));
  EXPECT_EQ(Cell(30, 30), Pixel(frame, 52 - 16 + 30, 63 - 17 + 30));

  // The update area may not touch the border: col - 5 <= 0 is refused.
  parameters.tracking_col = 6;
  const cv::Mat kept = trackerImages.templateImage.clone();
  EXPECT_EQ(NudgeTemplate(0, -1), -1);
  EXPECT_EQ(parameters.tracking_col, 6);
  EXPECT_EQ(cv::norm(trackerImages.templateImage, kept, cv::NORM_INF), 0);
  targetTrack.state = kIdle;
}

}  // namespace
