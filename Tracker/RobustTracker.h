#pragma once
// The robust tracking mode (tracker_mode = 1): the window is the target's box,
// which grows and shrinks with it; the target is found by correlation filters
// (Tracker/RobustModel.h). The live target point (tracking_row, tracking_col)
// is the box's centre, and the box it hands back lies inside the frame.
//
// Per frame, in states 2 and 3:
//   prediction = box centre + head rotation + the scene's shift (phase
//                correlation of eighth-size frames) + the target's own
//                recent motion relative to the scene;
//   tracking (2): the correlation filter and the size filter find the target
//                around the prediction (and, when the scene moved by more
//                than a quarter box, also around the target's own image
//                motion, for a camera that follows the target), and held
//                to the first appearance where that agrees closely, so that
//                small errors do not add up; the first appearance is tried
//                when the trust there falls below the loss confidence, and
//                taken only where it stands out from the background's best
//                look-alike at the take; below it the target is lost;
//   lost (3):    the box rides on the prediction; one search a frame looks
//                for the target: around the prediction (four boxes out,
//                three scales, the running and the first appearance in
//                turn) and, every other frame, one region of the whole frame;
//                a find trusted at the find confidence that also looks like
//                the first or the verified appearance, and more so than the
//                best look-alike the frame showed at the take, is state 2
//                again.
// The trust is the template's correlation, lowered where the filter's peak or
// sharpness falls below its running level and where neither the first nor
// the verified appearance agrees; it is the published confidence. Only sure
// matches teach the model. The search error of a sighting is 1 - trust, its
// threshold 1 - the confidence the state asks for.

#include <memory>

#include "Tracker/TrackerMode.h"

std::unique_ptr<TrackerMode> CreateRobustMode();
