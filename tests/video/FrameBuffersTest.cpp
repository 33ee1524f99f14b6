/*
 * Walks the frame mailbox through its states in one test: not open, open but busy, ready, used up
 * and closed. OfferFrame returns 0 when the frame was handed over and 1 when it was refused.
 */
#include <gtest/gtest.h>

#include <vector>

#include "video/FrameBuffers.h"

namespace {

TEST(FrameBuffers, OneReadySignalAdmitsOneHandOff) {
  const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2 pixels
  EXPECT_EQ(OfferFrame(2, 2, 0, pixels.data()), 1) << "no tracking thread";
  OpenFrameBuffers();
  EXPECT_EQ(OfferFrame(2, 2, 0, pixels.data()), 1) << "tracker busy";
  frameBuffers.readyEvent->Set();
  // A negative size is accepted too: the matrix has 2 rows and the 12 bytes arrive in their given
  // order.
  EXPECT_EQ(OfferFrame(-2, 2, 0, pixels.data()), 0);
  EXPECT_TRUE(frameBuffers.frameEvent->TryConsume());
  ASSERT_EQ(frameBuffers.trackerInput.rows, 2);
  EXPECT_EQ(std::vector<uint8_t>(frameBuffers.trackerInput.data, frameBuffers.trackerInput.data + 12), pixels);
  const uint32_t stamp = frameBuffers.lastHandOffTick;
  EXPECT_EQ(OfferFrame(2, 2, 0, pixels.data()), 1) << "the signal was consumed";
  EXPECT_EQ(frameBuffers.lastHandOffTick, stamp);
  CloseFrameBuffers();
  EXPECT_FALSE(TrackerReady());
  EXPECT_EQ(HandOverFrame(2, 2, pixels.data()), 0);
}

}  // namespace
