#pragma once
// The tracking thread: waits for a frame from the capture thread's mailbox
// (FrameBuffers), (re)initialises the tracker for the frame's size, runs the
// tracking step, picks the target on the first frame, times every frame and
// signals that it is idle again.

#include <opencv2/core/mat.hpp>

// Creates the mailbox's events and the stop event and starts the thread;
// does nothing when it runs. Always 0.
int StartTrackingThread();
// Asks the thread to end after the frame in hand, waits for it and closes the
// events; does nothing when no thread runs. Always 0.
int StopTrackingThread();

// The tracker's working image of a frame, as the thread makes it before each
// step: currentFrame = the frame's grey image repeated in three channels
// (released for an empty frame).
void LoadCurrentFrame(const cv::Mat& input);
