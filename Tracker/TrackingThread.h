#pragma once
// The tracking thread: makes its tracking step and mode once (for
// tracker_mode), waits for a frame from the capture thread's mailbox
// (FrameBuffers), (re)starts the mode for the frame's size (a frame too small
// for the mode is named once on standard error, and not
// tracked), runs the tracking step, picks the target on the first frame it
// tracks, times every frame and signals that it is idle again.

#include <functional>
#include <opencv2/core/mat.hpp>

#include "Tracker/TrackingStep.h"

// Called on the tracking thread with every frame's result, before the thread
// signals that it is idle again (so a caller that waits for that signal may
// read what it stored).
using StepObserver = std::function<void(const StepResult&)>;

// Creates the mailbox's events and the stop event and starts the thread;
// does nothing when it runs. Always 0.
int StartTrackingThread(StepObserver observer = nullptr);
// Asks the thread to end after the frame in hand, waits for it and closes the
// events; does nothing when no thread runs. Always 0.
int StopTrackingThread();

// The tracker's working image of a frame, as the thread makes it before each
// step: currentFrame = the frame's grey image repeated in three channels
// (released for an empty frame).
void LoadCurrentFrame(const cv::Mat& input);
