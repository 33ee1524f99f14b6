#pragma once
// The capture thread: reads the frames of `data_path` (image-sequence pattern,
// video file or stream), offers each to the tracker, paces itself to about ten
// frames a second and has each frame drawn. Retries a source that does not
// open about once a second.

class FrameDisplay;

#include <cstdint>

int StartCaptureThread(FrameDisplay* display);
// Returns within about 1000 ms. Afterwards the thread neither draws nor offers
// a frame, even when it has not acknowledged in time.
int StopCaptureThread();

// Frames read from the source since the process started (any thread).
uint32_t CapturedFrames();
