/*
 * Checks the parts of the simulator that turn scenario steps into CAN frames, judge expectations
 * and time the head's own frames, without a process or a bus. Scenario text goes through the real
 * parser, and the frames that come out are compared as candump text, so a failure shows readable
 * identifiers and bytes. Time is passed in as a number, which makes the results independent of the
 * clock.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tools/headsim/CandumpLog.h"
#include "tools/headsim/HeadFrames.h"
#include "tools/headsim/ScenarioRun.h"

namespace {

// "680#C0": a frame as its candump line writes it.
std::string Text(const CanFrame& f) {
  const std::string line = FormatCandumpLine(0, "x", f);
  // Skips the 3 characters of " x ", the channel name given above, and leaves identifier and data.
  return line.substr(line.find(" x ") + 3);
}

std::vector<ScenarioStep> Steps(const std::string& text) {
  std::vector<ScenarioStep> steps;
  std::string error;
  EXPECT_TRUE(ParseScenario(text, steps, error)) << error;
  return steps;
}

TEST(RemoteSource, KeepsTheButtonsFromStepToStep) {
  const struct {
    const char* step;
    std::vector<std::string> frames;
  } cases[] = {
      {"0 start", {"680#80"}},
      {"0 lock on", {"680#C0"}},
      {"0 mode 2", {"680#C8"}},
      {"0 grow", {"680#D8", "680#C8"}},  // pressed, then let go
      {"0 shrink", {"680#E8", "680#C8"}},
      {"0 lock off", {"680#88"}},
      {"0 stop", {"680#08"}},
      {"0 target 400 300", {"681#90012C01"}},
      {"0 rates -10 0", {"684#F6FF0000"}},
      {"0 zoom 1 4096", {"685#010010"}},
      {"0 camera 2", {"690#02"}},
      {"0 report", {"68F#00"}},
      {"0 close", {"68E#"}},
      {"0 drop 100", {}},  // the link's business, not the source's
      {"0 expect reports 1", {}},
  };
  // One source serves all rows, so their order matters. The button byte builds up: 80 after start,
  // C0 with lock, C8 with mode 2, then D8 or E8 while grow or shrink is pressed. Two-byte values
  // go low byte first: 400 = 0x0190 is sent as 9001.
  RemoteSource source;
  for (const auto& c : cases) {
    std::vector<std::string> sent;
    for (const CanFrame& f : source.FramesOf(Steps(c.step).at(0))) sent.push_back(Text(f));
    EXPECT_EQ(sent, c.frames) << c.step;
  }
}

TEST(CheckExpectation, JudgesTheLastReport) {
  // The offset -10, 12 differs from the expected -12, 10 by 2 on both axes, so tolerance 2 holds
  // and 1 does not. Age 500 still counts as fresh.
  const TrackReport last{-10, 12, 20, 24, 1};
  const struct {
    const char* expectation;
    int reports;
    long long ageMs;
    bool holds;
  } cases[] = {
      {"expect status tracking", 3, 0, true},  {"expect status lost", 3, 0, false},
      {"expect status tracking", 0, 0, false},  // nothing reported yet
      {"expect offset -12 10 2", 3, 0, true},  {"expect offset -12 10 1", 3, 0, false},
      {"expect half 20 24", 3, 0, true},       {"expect half 24 20", 3, 0, false},
      {"expect fresh 500", 3, 500, true},      {"expect fresh 500", 3, 501, false},
      {"expect reports 3", 3, 0, true},        {"expect reports 4", 3, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckExpectation(Steps(std::string("0 ") + c.expectation).at(0), last, c.reports, c.ageMs), c.holds)
        << c.expectation << " after " << c.reports << " reports, " << c.ageMs << " ms ago";
  }
}

TEST(HeadFrames, EachFrameComesAtItsRate) {
  HeadFrames head(0, 0);
  std::map<uint32_t, int> count;
  std::vector<std::string> syncs;
  // Polls every 5 ms, finer than the fastest frame: 100 rotation records in a second are one per
  // 10 ms, 25 syncs one per 40 ms.
  for (long t = 0; t <= 1000; t += 5) {
    for (const CanFrame& f : head.Due(t, 0, 0)) {
      ++count[f.id];
      if (f.id == kSync && syncs.size() < 2) syncs.push_back(Text(f));
    }
  }
  EXPECT_EQ(count[kHeadControl], 2);  // at launch and a second later, until answered
  EXPECT_EQ(count[kAzimuth], 20);
  EXPECT_EQ(count[kElevation], 20);
  EXPECT_EQ(count[kRotationRates], 100);
  EXPECT_EQ(count[kSync], 25);
  EXPECT_EQ(syncs, (std::vector<std::string>{"350#0100", "350#0200"}));
}

}  // namespace
