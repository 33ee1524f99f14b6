/*
 * Checks the pause FramePacer asks for after each frame, using made-up times instead of real
 * waiting: a set interval wins, a live source without one is not held back, and a recording
 * follows its stated rate.
 */
#include <gtest/gtest.h>

#include <vector>

#include "video/FramePacing.h"

namespace {

using namespace std::chrono_literals;
using Clock = FramePacer::Clock;
const Clock::time_point t0 = Clock::time_point{} + 1h;

TEST(FramePacing, AnIntervalIsAPauseAfterEveryFrame) {
  FramePacer live(100, true, 30), recording(100, false, 30);
  EXPECT_EQ(live.WaitAfterFrame(t0), 100);
  EXPECT_EQ(recording.WaitAfterFrame(t0), 100);
  EXPECT_EQ(recording.WaitAfterFrame(t0 + 500ms), 100);
}

TEST(FramePacing, WithoutAnIntervalALiveSourceSetsTheRate) {
  FramePacer live(0, true, 30);
  EXPECT_EQ(live.WaitAfterFrame(t0), 0);
  EXPECT_EQ(live.WaitAfterFrame(t0 + 1ms), 0);
}

// Frames read at once: a 30 frames-a-second recording is waited for frame by
// frame, on a schedule that does not drift with the rounding to milliseconds.
TEST(FramePacing, WithoutAnIntervalARecordingPlaysAtItsStatedRate) {
  FramePacer pacer(0, false, 30);
  Clock::time_point now = t0;
  std::vector<int> waits;
  for (int i = 0; i < 30; ++i) {
    waits.push_back(pacer.WaitAfterFrame(now));
    // Advances the clock by exactly the wait returned, as if reading took no time. The second
    // frame is due at 66.7 ms, so from 34 ms the wait is 33.
    now += std::chrono::milliseconds(waits.back());
  }
  EXPECT_EQ(waits.front(), 34);  // 33.3 ms, rounded up
  EXPECT_GE(now - t0, 1000ms);
  EXPECT_LE(now - t0, 1001ms) << "30 frames take a second";
}

TEST(FramePacing, ARecordingWithoutARateAndOneThatStalledStartAgain) {
  FramePacer unstated(0, false, 0);
  EXPECT_EQ(unstated.WaitAfterFrame(t0), 40) << "25 frames a second";
  EXPECT_EQ(unstated.WaitAfterFrame(t0 + 500ms), 40) << "after a stall the schedule starts from now, no burst";
  // The stall moved the schedule to 500 ms, making the next frames due at 540 and 580; 580 - 545 =
  // 35.
  EXPECT_EQ(unstated.WaitAfterFrame(t0 + 545ms), 35) << "read 5 ms late, the next is still due on time";
}

}  // namespace
