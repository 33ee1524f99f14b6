#pragma once
// The tracker's live values a frame is drawn with (TargetTrack's working state
// and markers, the target position and window size of
// ParameterSet), read without locks while the tracker may be changing them:
// an outline may combine two steps' values.

#include "video/FrameOverlay.h"

OverlayInputs LiveOverlayInputs();
