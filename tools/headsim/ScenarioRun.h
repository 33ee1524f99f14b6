#pragma once
// A scenario's steps on the bus: the frames the remote command source sends
// for a command (it keeps the buttons' state between them), and the check of
// an expectation against the tracker's reports, printed one line a check:
//
//   headsim: ok line 6 at 6000 ms: expect status, saw status 1
//   headsim: FAILED line 7 at 6000 ms: expect offset, saw offset -14 -10

#include <cstdint>
#include <vector>

#include "platform/can/CanFrame.h"
#include "tools/headsim/Scenario.h"
#include "tools/headsim/SimBus.h"

class RemoteSource {
 public:
  // The frames of a command step, in sending order; none for drop and expect.
  std::vector<CanFrame> FramesOf(const ScenarioStep& step);

 private:
  uint8_t buttons_ = 0;
};

// Checks an expectation against the last of `reports` track reports, which came `ageMs` ago; true when it held.
bool CheckExpectation(const ScenarioStep& step, const TrackReport& last, int reports, long long ageMs);
