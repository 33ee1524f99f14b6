// The status line's text from two samples: state in words, rates over the
// time between the samples, the head, the bus and a calibration walk.
#include <gtest/gtest.h>

#include "app/StatusLine.h"

namespace {

StatusSample Sample(uint64_t timeMs, uint32_t captured, uint32_t tracked) {
  StatusSample s;
  s.timeMs = timeMs;
  s.state = 2;
  s.capturedFrames = captured;
  s.trackedFrames = tracked;
  s.stepMs = 4.24;
  s.azimuth = 12.346;
  s.elevation = -1.2;
  s.busName = "slcan:/dev/pts/3";
  s.busConnected = true;
  s.busFramesIn = 120;
  s.busFramesOut = 240;
  return s;
}

TEST(StatusLine, StatesInWords) {
  const std::pair<int, const char*> cases[] = {{0, "Idle"}, {1, "Acquiring"}, {2, "Tracking"},
                                               {3, "Lost"}, {5, "Stopped"},   {4, "State 4"}};
  for (const auto& [state, words] : cases) EXPECT_EQ(StateInWords(state), words);
}

TEST(StatusLine, TextOverTwoSamples) {
  struct Case {
    const char* name;
    StatusSample before, now;
    std::string expected;
  };
  StatusSample disconnected = Sample(1500, 20, 12);
  disconnected.busConnected = false;
  disconnected.busName.clear();
  disconnected.busErrors = 3;
  disconnected.state = 3;
  StatusSample sizing = Sample(1500, 20, 12);
  sizing.walk = {WalkStage::kSizing, 0, 0};
  StatusSample grid = Sample(1500, 20, 12);
  grid.walk = {WalkStage::kGrid, 2, 25};
  StatusSample done = Sample(1500, 20, 12);
  done.walk = {WalkStage::kDone, 9, 9};
  const std::string rates = " | capture 10.0 fps, tracking 4.0 fps, step 4.2 ms | head az 12.35 el -1.20 | ";
  const std::string bus = "bus slcan:/dev/pts/3 connected, in 120, out 240, errors 0";
  const Case cases[] = {
      {"half a second apart", Sample(1000, 15, 10), Sample(1500, 20, 12), "Tracking" + rates + bus},
      {"no time between", Sample(1500, 15, 10), Sample(1500, 20, 12),
       "Tracking | capture 0.0 fps, tracking 0.0 fps, step 4.2 ms | head az 12.35 el -1.20 | " + bus},
      {"counter wrapped", Sample(1000, 0xFFFFFFFB, 0xFFFFFFFE), Sample(1500, 0, 0),
       "Tracking | capture 10.0 fps, tracking 4.0 fps, step 4.2 ms | head az 12.35 el -1.20 | " + bus},
      {"bus away", Sample(1000, 15, 10), disconnected,
       "Lost" + rates + "bus (none) not connected, in 120, out 240, errors 3"},
      {"sizing", Sample(1000, 15, 10), sizing, "Tracking" + rates + bus + " | calibration sizing"},
      {"grid", Sample(1000, 15, 10), grid, "Tracking" + rates + bus + " | calibration grid, point 3 of 25"},
      {"done", Sample(1000, 15, 10), done, "Tracking" + rates + bus + " | calibration done, 9 points"},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusText(c.before, c.now), c.expected) << c.name;
}

}  // namespace
