/*
 * Keeps the hand-set time in an atomic that threads can share.
 */
#include "testkit/FakeClock.h"

std::atomic<uint32_t> fakeNow{0};

uint32_t FakeTick() { return fakeNow.load(); }
