/*
 * Moves fake time on, then shifts the hand-off stamps by one frame.
 */
#include "testkit/FrameHandOver.h"

#include "testkit/FakeClock.h"
#include "video/FrameBuffers.h"

void HandOverOnFakeClock(uint32_t ms) {
  fakeNow += ms;
  // Has to come before the next line overwrites the stamp.
  frameBuffers.previousHandOffTick = frameBuffers.lastHandOffTick.load();
  frameBuffers.lastHandOffTick = fakeNow.load();
}
