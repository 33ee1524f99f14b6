/*
 * Passes frames from the capture thread to the tracking thread through one slot. A consumed ready
 * signal permits the copy, and the frame signal announces it. Each function holds the lifetime
 * lock throughout, so the events cannot vanish midway.
 */
#include "video/FrameBuffers.h"

#include <cstdlib>
#include <cstring>

#include "platform/Tick.h"

FrameBuffers frameBuffers;

void OpenFrameBuffers() {
  std::lock_guard lock(frameBuffers.lifetime);
  frameBuffers.readyEvent = std::make_unique<Event>();
  frameBuffers.frameEvent = std::make_unique<Event>();
}

void CloseFrameBuffers() {
  std::lock_guard lock(frameBuffers.lifetime);
  // A frame handed over after the tracker's last ready signal was never read: it goes here,
  // under the lock the capture thread writes it under, and none follows once the events are gone.
  frameBuffers.trackerInput.release();
  frameBuffers.readyEvent.reset();
  frameBuffers.frameEvent.reset();
}

namespace {

bool TrackerReadyLocked() { return frameBuffers.readyEvent && frameBuffers.readyEvent->TryConsume(); }

int HandOverFrameLocked(int rows, int cols, const uint8_t* pixels) {
  if (!frameBuffers.frameEvent) return 0;
  // HandOverFrame gets here without testing readiness; a signal left set would let the next
  // OfferFrame overwrite this frame during reading.
  frameBuffers.readyEvent->TryConsume();
  frameBuffers.previousHandOffTick = frameBuffers.lastHandOffTick.load();
  frameBuffers.lastHandOffTick = TickCount();
  const int height = std::abs(rows);
  frameBuffers.trackerInput = cv::Mat::zeros(height, cols, CV_8UC3);
  // Rows of -480 with 640 columns copy 480 * 640 * 3 = 921600 bytes, order unchanged.
  if (height > 0 && cols > 0)
    std::memcpy(frameBuffers.trackerInput.data, pixels, static_cast<size_t>(height) * cols * 3);
  // Set last, so the woken tracker finds picture and ticks complete.
  frameBuffers.frameEvent->Set();
  return 0;
}

}  // namespace

// True uses up the signal: follow with HandOverFrame, since OfferFrame would return 1 until the
// next one.
bool TrackerReady() {
  std::lock_guard lock(frameBuffers.lifetime);
  return TrackerReadyLocked();
}

bool TrackerRunning() {
  std::lock_guard lock(frameBuffers.lifetime);
  return frameBuffers.readyEvent != nullptr;
}

int HandOverFrame(int rows, int cols, const uint8_t* pixels) {
  std::lock_guard lock(frameBuffers.lifetime);
  return HandOverFrameLocked(rows, cols, pixels);
}

int OfferFrame(int rows, int cols, int, const uint8_t* pixels) {
  std::lock_guard lock(frameBuffers.lifetime);
  if (!TrackerReadyLocked()) return 1;
  return HandOverFrameLocked(rows, cols, pixels);
}
