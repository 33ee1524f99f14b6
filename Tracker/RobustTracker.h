#pragma once
// The robust tracking mode (parameter tracker_mode = 1): the tracking step's
// position part and window operations for it. Same states, commands, reports
// and markers as the exact mode; what differs is how the target is found
// (Tracker/RobustModel.h) and that the window is the target's box, which
// grows and shrinks with it.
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
// The loss time-out of the tracking step ends a loss that lasts too long.
// The search error of StepReport is 1 - confidence, its threshold 1 - the
// confidence the state asks for.

#include <opencv2/core/mat.hpp>

#include "Tracker/TrackingStep.h"
#include "geometry/ImageGeometry.h"

// Confidence below which a tracked target is lost, and the one a wide search
// needs to find it again.
constexpr double kLossConfidence = 0.45;
constexpr double kFindConfidence = 0.6;

// LocateTarget of the robust mode: takes the model in state 1, searches in 2
// and 3, moves the state machine and the window. Returns the window's
// top-left corner found in this frame.
ImagePoint LocateRobust(int W, int H, StepReport& report);
// The frame the first target pick was made on (8-bit, three channels): the
// next take of the model (state 1) samples the window there and searches the
// new frame at once, so a window given on the first frame holds the target
// even when it has moved by the next.
void HoldRobustStart(const cv::Mat& frame);
// Grow or shrink command: scales the window about its centre (at least
// kMinBoxSide, at most the frame); a target being tracked or searched for is
// taken again at the new size (state 1).
void ResizeRobustWindow(double factor);
// A window size asked for outright (a rectangle dragged in the operator
// window), about the same centre and within the same limits.
void SetRobustWindow(unsigned width, unsigned height);
// Nudge in state 2: moves the window and takes the target again there; -1
// (nothing changed) when the window would leave the frame.
int NudgeRobust(int dr, int dc);
// Focal length changed by ratio old / new: the target appears 1 / ratio as
// big, so the window and the template's sampling follow.
void RescaleRobust(double ratio);
// The robust mode's running template (32-bit float, the frame's channels;
// empty before the first take), for the operator window's corner.
const cv::Mat& RobustTemplateImage();
