/*
 * Checks how AcquireTarget refines a configured start position and requests tracking there. The
 * tests draw a bright rectangle on a uniform grey frame, run the acquisition, and read the outcome
 * from the parameters, the mask and the command record. These are process-wide, so SetUp resets
 * them before each test.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "Tracker/Acquisition.h"
#include "Tracker/AppearanceTemplate.h"
#include "Tracker/ExactMode.h"
#include "Tracker/TrackingStep.h"
#include "head/Commands.h"
#include "settings/ParameterSet.h"
#include "testkit/Records.h"
#include "video/FrameBuffers.h"

namespace {

class AcquisitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetParameters();
    ResetCommands();
    StartTemplate(704, 576);
    // cv::Mat takes rows first, StartTemplate the width first.
    frameBuffers.trackerInput = cv::Mat(576, 704, CV_8UC3, cv::Scalar(40, 40, 40));
  }
  void TearDown() override {
    StopTemplate();
    frameBuffers.trackerInput.release();
  }
  // A bright rectangle whose top-left corner is at (row, col).
  void Corner(int row, int col) {
    cv::rectangle(frameBuffers.trackerInput, cv::Rect(col, row, 200, 200), cv::Scalar(220, 200, 210), cv::FILLED);
  }
  void ExpectStartedAt(int row, int col) {
    EXPECT_EQ(parameters.tracking_row, row);
    EXPECT_EQ(parameters.tracking_col, col);
    EXPECT_TRUE(targetPicked);
    std::lock_guard lock(commandLock);
    EXPECT_TRUE(commands.startRequest);
  }

  TrackingStep step{CreateExactMode()};
};

TEST_F(AcquisitionTest, MovesToTheCornerInTheBlock) {
  Corner(24, 13);
  AcquireTarget(step);
  // The strongest response of a 10 x 10 block lies a few pixels inside the corner.
  EXPECT_NEAR(parameters.tracking_row, 24, 5);
  EXPECT_NEAR(parameters.tracking_col, 13, 5);
  // The row tolerance, 19 to 29, also admits the starting 20, so the move needs its own check.
  EXPECT_NE(parameters.tracking_row, 20);
  EXPECT_NE(parameters.tracking_col, 20);
  // The default start (20, 20): the block covers rows and columns 10 to 29.
  const cv::Mat& mask = trackerImages.acquisitionMask;
  EXPECT_EQ(cv::countNonZero(mask), 400);
  EXPECT_EQ(mask.at<uint8_t>(10, 10), 1);
  EXPECT_EQ(mask.at<uint8_t>(29, 29), 1);
  EXPECT_EQ(mask.at<uint8_t>(30, 20), 0);
  std::lock_guard lock(commandLock);
  EXPECT_TRUE(commands.startRequest);
}

// The block covers rows 290 to 309 and the rectangle ends at row 239, so no corner is found;
// tracking still starts.
TEST_F(AcquisitionTest, UniformAreaStartsAtTheConfiguredPosition) {
  parameters.tracking_row = 300;
  parameters.tracking_col = 400;
  Corner(40, 40);  // far outside the block
  AcquireTarget(step);
  ExpectStartedAt(300, 400);
}

TEST_F(AcquisitionTest, BlockIsClippedToTheFrame) {
  Corner(3, 690);
  parameters.tracking_row = 0;
  parameters.tracking_col = 700;
  AcquireTarget(step);
  // Rows -10 to 9 keep 0 to 9, and columns 690 to 709 keep 690 to 703.
  EXPECT_EQ(cv::countNonZero(trackerImages.acquisitionMask), 10 * 14);
  EXPECT_NEAR(parameters.tracking_row, 3, 5);
  EXPECT_NEAR(parameters.tracking_col, 690, 5);
}

TEST_F(AcquisitionTest, BlockOutsideTheFrameLeavesThePosition) {
  Corner(0, 0);
  // The block's rows, -50 to -31, miss the frame entirely; the position is neither clamped nor
  // refused.
  parameters.tracking_row = -40;
  parameters.tracking_col = 5;
  AcquireTarget(step);
  ExpectStartedAt(-40, 5);
}

}  // namespace
