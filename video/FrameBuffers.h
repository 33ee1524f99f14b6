#pragma once
// The one-slot mailbox from the capture thread to the tracking thread. Its two
// auto-reset events serialise trackerInput: the capture thread writes it only
// after consuming the ready signal, the tracking thread reads it only between
// the frame signal and its next ready signal. The events exist while the
// tracking thread exists; a lock keeps them alive while a hand-off uses them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <opencv2/core/mat.hpp>

#include "platform/Event.h"

struct FrameBuffers {
  cv::Mat trackerInput;  // 8-bit, 3 channels, blue-green-red
  std::unique_ptr<Event> readyEvent;
  std::unique_ptr<Event> frameEvent;
  std::atomic<uint32_t> previousHandOffTick{0};
  std::atomic<uint32_t> lastHandOffTick{0};
  std::mutex lifetime;  // guards the existence of the two events
};

extern FrameBuffers frameBuffers;

// Called by StartTrackingThread before the thread starts / by StopTrackingThread
// after it has ended: create or close the two events (both start clear); closing
// also lets the last frame go.
void OpenFrameBuffers();
void CloseFrameBuffers();

// Capture side. OfferFrame hands the frame over only when the tracker is idle:
// 0 taken, 1 not taken. The pixels are |rows| x cols x 3 bytes without gaps.
int OfferFrame(int rows, int cols, int reserved, const uint8_t* pixels);
bool TrackerReady();
// A tracking thread exists (a frame it did not take found it busy).
bool TrackerRunning();
int HandOverFrame(int rows, int cols, const uint8_t* pixels);
