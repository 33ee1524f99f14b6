// The command functions: one-shot requests, level edges, camera selection and
// the rate integration reset.
#include <gtest/gtest.h>

#include "head/Commands.h"
#include "platform/Tick.h"
#include "testkit/FakeClock.h"
#include "testkit/Records.h"

namespace {

// Calls the command functions directly and checks the global commands they change, with no
// tracking step running. The tests play that step's part themselves: assigning false to a request
// consumes it. Since commands is shared by the whole process, each test starts from ResetCommands,
// and the tick source is put back afterwards so that a fake clock does not reach later tests.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override { ResetCommands(); }
  void TearDown() override { SetTickSource(nullptr); }
};

TEST_F(Commands, StartAndStopAreEdges) {
  // Stopping while nothing is tracked is no edge, so it raises no request.
  StopTracking();
  EXPECT_FALSE(commands.tracking || commands.startRequest || commands.stopRequest);
  StartTracking();
  commands.startRequest = false;  // consumed by the tracking step
  // Tracking is already on, so a repeated start must not bring back the request just consumed.
  StartTracking();
  EXPECT_FALSE(commands.startRequest);
  StopTracking();
  EXPECT_TRUE(commands.stopRequest);
  EXPECT_FALSE(commands.startRequest || commands.tracking);
  // Starting again before the stop was consumed withdraws it, so the two requests never stand
  // together here.
  StartTracking();
  EXPECT_TRUE(commands.startRequest && commands.tracking);
  EXPECT_FALSE(commands.stopRequest);
}

TEST_F(Commands, GrowAndShrinkRaiseOneRequestPerRisingLevel) {
  WindowStepLevel(WindowStep::kGrow, true);
  commands.growRequest = false;
  // The level is still high from the first call, so this is no new press.
  WindowStepLevel(WindowStep::kGrow, true);
  EXPECT_FALSE(commands.growRequest);
  // A button click: false, true, false.
  WindowStepLevel(WindowStep::kGrow, false);
  WindowStepLevel(WindowStep::kGrow, true);
  // Releasing the button lowers the level but must keep the request, which the tracking step may
  // not have seen yet.
  WindowStepLevel(WindowStep::kGrow, false);
  EXPECT_TRUE(commands.growRequest);
  EXPECT_FALSE(commands.growLevel);
  WindowStepLevel(WindowStep::kShrink, true);  // a shrink right after the grow undoes it
  EXPECT_FALSE(commands.shrinkRequest || commands.growRequest);

  ResetCommands();
  // The lock holds back the requests while the levels are still followed.
  LockWindowSize(true);
  WindowStepLevel(WindowStep::kGrow, true);
  WindowStepLevel(WindowStep::kShrink, true);
  EXPECT_TRUE(commands.growLevel && commands.shrinkLevel);
  EXPECT_FALSE(commands.growRequest || commands.shrinkRequest);
}

// Presses that come faster than the frames wait their turn, one taken a frame.
TEST_F(Commands, TwoQuickPressesAreTwo) {
  for (int press = 0; press < 2; ++press)
    for (bool level : {false, true, false}) WindowStepLevel(WindowStep::kShrink, level);
  EXPECT_EQ(commands.shrinkRequest.Count(), 2);
  // The request is a counter behind a bool's face: assigning false takes one press off, so 2
  // becomes 1 and still reads as true.
  commands.shrinkRequest = false;  // the tracking step takes one
  EXPECT_TRUE(commands.shrinkRequest);
  commands.shrinkRequest = false;
  EXPECT_FALSE(commands.shrinkRequest);
  // Nine presses without a frame between them stop at a count of 4.
  for (int press = 0; press < 9; ++press)
    for (bool level : {false, true, false}) WindowStepLevel(WindowStep::kGrow, level);
  EXPECT_EQ(commands.growRequest.Count(), 4) << "no more than the steps the window has";
}

TEST_F(Commands, SelectCameraStopsTrackingForValidIndicesOnly) {
  StartTracking();
  SelectCamera(1);
  EXPECT_EQ(commands.cameraIndex, 1);
  EXPECT_TRUE(commands.stopRequest);
  EXPECT_FALSE(commands.tracking);
  StartTracking();
  // Choosing the camera already in use stops tracking just the same.
  SelectCamera(1);
  EXPECT_FALSE(commands.tracking);
  StartTracking();
  // Indexes out of range are ignored whole: neither the tracking state nor the camera changes.
  SelectCamera(2);
  SelectCamera(-1);
  EXPECT_TRUE(commands.tracking);
  EXPECT_EQ(commands.cameraIndex, 1);
}

TEST_F(Commands, RatesResetTheIntegrationWhenStartingOrStopping) {
  SetTickSource(&FakeTick);
  struct Step {
    int column, row;
    uint32_t now;
    bool resets;
  };
  // Rates reset the integration unless the window was moving and keeps moving. So (5,0) to (6,1)
  // keeps it, while starting, stopping, and a repeated (0,0) all reset it; the last step starts on
  // the row rate alone.
  const Step steps[] = {
      {5, 0, 100, true}, {6, 1, 200, false}, {0, 0, 300, true}, {0, 0, 400, true}, {0, -3, 500, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.now);
    // A value other than zero is planted before each step, so that a reset can be told from an
    // accumulator left alone.
    commands.columnAccumulator = commands.rowAccumulator = 7.0;
    fakeNow = s.now;
    uint32_t before = commands.integrationTime;
    SetWindowRates(s.column, s.row);
    EXPECT_EQ(commands.rateTime, s.now);
    EXPECT_EQ(commands.columnRate, s.column);
    EXPECT_EQ(commands.rowRate, s.row);
    EXPECT_EQ(commands.columnAccumulator, s.resets ? 0.0 : 7.0);
    EXPECT_EQ(commands.integrationTime, s.resets ? s.now : before);
  }
}

TEST_F(Commands, TargetAndReportMode) {
  // The ends of the signed 16-bit range must arrive unclipped.
  SetTargetPoint(-32768, 32767);
  EXPECT_TRUE(commands.targetRequest);
  EXPECT_EQ(commands.targetColumn, -32768);
  EXPECT_EQ(commands.targetRow, 32767);
  SetReportMode(3);
  EXPECT_EQ(commands.reportMode, 3);
}

}  // namespace
