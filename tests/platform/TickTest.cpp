/*
 * Checks the millisecond tick against a real sleep, then its wrap through an injected source.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/Tick.h"
#include "testkit/FakeClock.h"

namespace {

TEST(Tick, SystemTickAdvancesInMilliseconds) {
  uint32_t a = TickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  uint32_t elapsed = TickCount() - a;
  EXPECT_GE(elapsed, 29u);
  EXPECT_LT(elapsed, 1000u);
}

TEST(Tick, InjectedSourceCrossesTheWrap) {
  SetTickSource(&FakeTick);
  fakeNow = 0xFFFFFF00u;
  uint32_t before = TickCount();
  fakeNow += 0x200;
  // The tick wraps from 0xFFFFFF00 to 0x100, yet unsigned subtraction still gives 0x200.
  EXPECT_EQ(TickCount() - before, 0x200u);
  SetTickSource(nullptr);
  EXPECT_NE(TickCount(), fakeNow);
}

}  // namespace
