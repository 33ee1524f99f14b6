#pragma once
// A clock that a test or benchmark moves by hand, in place of the tick count:
//   SetTickSource(&FakeTick);
//   fakeNow = 5000;   // every TickCount() now reads 5000
//   fakeNow += 100;   // a frame later
//   SetTickSource(nullptr);

#include <atomic>
#include <cstdint>

extern std::atomic<uint32_t> fakeNow;

uint32_t FakeTick();
