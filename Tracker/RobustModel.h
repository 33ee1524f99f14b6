#pragma once
// The appearance model of the robust tracking mode: pure image maths, no
// threads and no process-wide state.
//
// The target is a box (centre and size in frame pixels). Its appearance is a
// small colour template sampled at a fixed feature size (about kFeatureSide
// pixels on the box's long side), whatever the box's size, so a 600-pixel
// target costs no more than a 30-pixel one; large boxes are sampled from a
// pyramid level near the feature size so that the reduction does not alias.
// The box keeps the template's size when its shape changes (a vehicle
// turning, a person bending): the template is then sampled more densely
// across than down, or the other way round.
// While tracking, a correlation filter over cell features of the box and
// its surroundings (Tracker/RobustFilter.h, Tracker/RobustFeatures.h),
// learned against that background and held to the box's own cells, finds
// the target around the prediction, and a one-dimensional filter over 13
// sizes of the box finds its size change, and another over 9 shapes of the
// same area its change of shape; the confidence is the normalised
// cross-correlation there of a template weighted towards the box's centre
// (about 0.9 on a steady target, below 0.45 once the box no longer holds it),
// also taken relative to its running level. A lost target is searched for by
// that template correlation alone, over a wide region at three scales.
//
//   RobustPyramid pyr;
//   LoadRobustPyramid(pyr, frame);
//   RobustModel m = NewRobustModel(pyr, {cx, cy, w, h});
//   RobustMatch next = TrackRobustModel(m, pyr, px, py);
//   RobustMatch found = MatchRobustModel(m, pyr, px, py, kFindSearch, m.templ);

#include <opencv2/core/mat.hpp>
#include <vector>

#include "Tracker/RegionPyramid.h"
#include "Tracker/RobustFilter.h"
#include "Tracker/RobustTuning.h"

struct RobustBox {
  double cx = 0;  // centre, frame pixels (column, row)
  double cy = 0;
  double w = 0;  // size, frame pixels
  double h = 0;
};

struct RobustModel {
  RobustBox box;
  double kx = 1;  // feature pixels per frame pixel, across and down
  double ky = 1;
  int tw = 0;  // template size, feature pixels
  int th = 0;
  cv::Mat templ;     // running template, 32-bit float, th x tw, the frame's channels
  cv::Mat anchor;    // the first appearance, never blended
  cv::Mat verified;  // the appearance blended in only from verified frames
  cv::Mat weights;   // centre weighting of the correlation
  // The correlation filter sees the box and its surroundings: fw x fh
  // feature pixels, fk of them per frame pixel.
  double fk = 1;
  int fw = 0;
  int fh = 0;
  CorrelationFilter filter;
  // The size filter sees the box alone at kSizes sizes, each sampled to
  // sw x sh feature pixels: one feature row per size.
  int sw = 0;
  int sh = 0;
  CorrelationFilter sizeFilter;
  // The shape filter sees the box alone at 9 shapes of the same area, each
  // sampled to sw x sh as the size filter's rows are.
  CorrelationFilter shapeFilter;
  // Running levels of the filter's response over verified frames: a response
  // that falls well below its own level has lost the target.
  double meanPeak = 0;
  double meanSharpness = 0;
  double meanConfidence = 0;  // and of the template's correlation there
  int levelFrames = 0;        // responses taken into the levels so far
  // How well the background can pass for the target at the take: the first
  // appearance's best correlation away from it, over its surroundings and at
  // the likeliest places of the whole frame.
  double distractor = 0;
};

// The frame (8-bit, one or three channels) as level 0, then its halvings
// (down to about 64 pixels), each computed only where a patch reads it: a
// search near the target does not pay for halving the whole frame.
using RobustPyramid = RegionPyramid;
// Starts the pyramid on a frame, kept alive and unchanged while it is used.
void LoadRobustPyramid(RobustPyramid& pyr, const cv::Mat& frame);

// An ow x oh float patch centred on (cx, cy), kx patch pixels per frame pixel
// across and ky down, from the pyramid level nearest above the larger; outside
// the frame the border is repeated.
cv::Mat SamplePatch(RobustPyramid& pyr, double cx, double cy, double kx, double ky, int ow, int oh);

RobustModel NewRobustModel(RobustPyramid& pyr, const RobustBox& box);

// How one search looks: the region is the template widened by pad template
// sizes on every side; scales are the target's size changes tried; a
// distance penalty (0 for none) lowers matches far from the region's centre;
// detail below 1 samples template and region more coarsely (a wide search
// costs the square of its width); stretch is the change of the target's
// width against its height (at the same area) that every scale assumes.
struct SearchPlan {
  double pad = 1.0;
  std::vector<double> scales;
  double distancePenalty = 0;
  double detail = 1.0;
  double stretch = 1.0;
};
extern const SearchPlan kTrackSearch;  // while tracking: one box out, small size steps
extern const SearchPlan kFindSearch;   // while lost: four boxes out, large size steps, half detail

struct RobustMatch {
  double score = -2;       // confidence less the size-change penalty: picks the best
  double confidence = -2;  // normalised correlation (with the distance penalty)
  double cx = 0;           // where the template's centre matched, frame pixels
  double cy = 0;
  double scale = 1;    // size change of the target
  double stretch = 1;  // change of its width against its height, at the same area
  // From the correlation filter (TrackRobustModel; 0 otherwise): its peak and
  // sharpness, and each relative to the model's running level (1 at the level).
  double filterPeak = 0;
  double filterSharpness = 0;
  double peak = 1;
  double sharpness = 1;
  // The confidence relative to its running level (1 at the level): a target
  // that never matches its template well is not lost for that alone.
  double likeness = 1;
  // The normalised correlation there of the first and the verified
  // appearance, the better of the two (VerifyMatch; 0 before).
  double reference = 0;
};

// Best match of one template around (px, py).
RobustMatch MatchRobustModel(const RobustModel& m, RobustPyramid& pyr, double px, double py, const SearchPlan& plan,
                             const cv::Mat& templ);

// The target around (px, py) as the correlation filter finds it, and its
// size and shape change as the size and shape filters find them there,
// pulled back towards the first appearance where that still agrees closely;
// its confidence is the template's normalised correlation at the filter's
// place and size.
RobustMatch TrackRobustModel(const RobustModel& m, RobustPyramid& pyr, double px, double py);

// The correlation filter's answer alone around (px, py): where it peaks, and
// its peak and sharpness, also against their running levels.
RobustMatch FilterMatch(const RobustModel& m, RobustPyramid& pyr, double px, double py);

// Fills match.reference: how well the first and the verified appearance
// agree with the frame at the match's place and size.
void VerifyMatch(const RobustModel& m, RobustPyramid& pyr, RobustMatch& match);

// Moves the box to the match and follows its size and shape change
// (smoothed, within the frame and kMinBoxSide), keeping the template's
// feature size. learn: blends the new appearance into the template and the
// filters; verified: also into the verified appearance and the response's
// running levels.
void UpdateRobustModel(RobustModel& m, RobustPyramid& pyr, const RobustMatch& match, bool learn, bool verified);

// The scene's shift between two reduced frames of the same size (the frames
// are kSceneScale of the originals), in frame pixels; (0, 0) when the
// correlation peak is too weak to trust.
cv::Point2d SceneShift(const cv::Mat& previousSmall, const cv::Mat& currentSmall, const cv::Mat& window);
// The reduced float frame SceneShift compares, and its Hanning window.
cv::Mat ReduceForSceneShift(const cv::Mat& grey);
