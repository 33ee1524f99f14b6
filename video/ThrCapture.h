#pragma once
// The capture thread: reads the frames of `data_path` (image-sequence pattern,
// video file or stream), offers each to the tracker, paces itself by
// capture_interval_ms (video/FramePacing.h) and has each frame drawn. A frame
// the tracker is too busy to take is dropped, not queued, and counted; the
// drops are said on standard error once, then at most once a minute, and at the
// end of a sequence. Retries a source that does not open about once a second.

class FrameDisplay;

#include <cstdint>

int StartCaptureThread(FrameDisplay* display);
// Returns within about 1000 ms. Afterwards the thread neither draws nor offers
// a frame, even when it has not acknowledged in time.
int StopCaptureThread();

// Frames read from the source since the process started (any thread).
uint32_t CapturedFrames();
// Of those, the frames the tracker was too busy to take.
uint32_t DroppedFrames();
