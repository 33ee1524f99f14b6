#pragma once
// The clock side of the capture thread handing the tracker a new frame, for
// tests that call the tracking step themselves: the fake clock moves on by
// ms and the hand-off stamps follow, as the capture thread sets them.
//   HandOverOnFakeClock(100);   // fakeNow 5000 -> 5100; last hand-off 5100, previous 5000

#include <cstdint>

void HandOverOnFakeClock(uint32_t ms);
