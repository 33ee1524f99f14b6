/*
 * Cuts the monotonic clock to 32-bit milliseconds, read through an atomic function pointer so that
 * the source can be swapped while other threads ask for ticks.
 */
#include "platform/Tick.h"

#include <atomic>
#include <ctime>

namespace {

uint32_t SystemTick() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

std::atomic<TickSource> tickSource{&SystemTick};

}  // namespace

uint32_t TickCount() { return tickSource.load(std::memory_order_relaxed)(); }

void SetTickSource(TickSource source) { tickSource.store(source ? source : &SystemTick); }
