/*
 * Exercises an auto-reset event alone, paired with a second event and paired with a file
 * descriptor. A successful wait or TryConsume takes the signal away. When both sources are ready,
 * the event passed first is the one reported.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/Event.h"
#include "platform/UniqueFd.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(Event, AutoResetSignalIsConsumedOnce) {
  Event e;
  ASSERT_TRUE(e.Valid());
  EXPECT_FALSE(e.TryConsume());
  e.Set();
  e.Set();  // setting a set event keeps it set once
  EXPECT_TRUE(e.TryConsume());
  EXPECT_FALSE(e.TryConsume());
  e.Set();
  EXPECT_EQ(e.Wait(0), WaitResult::Signalled);
  EXPECT_EQ(e.Wait(0), WaitResult::Timeout);
}

TEST(Event, WaitTimesOutAndWakesFromAnotherThread) {
  Event e;
  auto start = Clock::now();
  EXPECT_EQ(e.Wait(50), WaitResult::Timeout);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(45));
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    e.Set();
  });
  EXPECT_EQ(e.Wait(5000), WaitResult::Signalled);
  setter.join();
}

TEST(Event, WaitAnyPrefersTheFirstAndKeepsTheSecond) {
  Event stop, work;
  EXPECT_EQ(WaitAny(stop, work, 10), WaitResult::Timeout);
  work.Set();
  EXPECT_EQ(WaitAny(stop, work, 10), WaitResult::Second);
  stop.Set();
  work.Set();
  EXPECT_EQ(WaitAny(stop, work, 10), WaitResult::Signalled);
  // Only the reported event is consumed. Both were set, so work must still hold its signal for the
  // next wait.
  EXPECT_TRUE(work.TryConsume());
}

TEST(Event, WaitEventOrDescriptor) {
  Event e;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
  EXPECT_EQ(WaitEventOrFd(e, readEnd.Get(), 10), WaitResult::Timeout);
  ASSERT_EQ(write(writeEnd.Get(), "x", 1), 1);
  EXPECT_EQ(WaitEventOrFd(e, readEnd.Get(), 10), WaitResult::Second);
  e.Set();
  // The byte was never read, so the descriptor is still readable and both sources are ready here.
  EXPECT_EQ(WaitEventOrFd(e, readEnd.Get(), 10), WaitResult::Signalled);
}

}  // namespace
