#pragma once
// The robust tracking mode (tracker_mode = 1): the window is the target's box,
// which grows and shrinks with it; the target is found by correlation filters
// (Tracker/RobustModel.h). Its position (tracking_row, tracking_col) is the
// box's top-left corner.
//
// Per frame, in states 2 and 3:
//   prediction = box centre + head rotation + the scene's shift (phase
//                correlation of eighth-size frames) + the target's own
//                recent motion relative to the scene;
//   tracking (2): the correlation filter and the size filter find the target
//                around the prediction (and, when the scene moved by more
//                than a quarter box, also around the target's own image
//                motion, for a camera that follows the target); the anchor
//                template is tried when the confidence there falls below the
//                loss confidence; below it the target is lost;
//   lost (3):    the box rides on the prediction while a wide search (four
//                boxes out, three scales, template and anchor) looks for the
//                target; a find above the find confidence is state 2 again.
// The search error of a sighting is 1 - confidence, its threshold 1 - the
// confidence the state asks for.

#include <memory>

#include "Tracker/TrackerMode.h"

// Confidence below which a tracked target is lost, and the one a wide search
// needs to find it again.
constexpr double kLossConfidence = 0.45;
constexpr double kFindConfidence = 0.6;

std::unique_ptr<TrackerMode> CreateRobustMode();
