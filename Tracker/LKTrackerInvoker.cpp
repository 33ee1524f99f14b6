/*
 * Refines point estimates on one pyramid level by Newton steps that shrink the difference between
 * a window of the first image and one of the second. For each point, TrackPoint scales the
 * positions, Textured samples the first window and prepares the 2 x 2 system, Iterate moves the
 * estimate and MeasureError rates the end point on level 0. nextPts carries the estimate from
 * level to level, so levels must run from maxLevel down to 0. A false result means that needed
 * pixels are not computed yet, and it ends the whole range.
 */
#include "Tracker/LKTrackerInvoker.h"

#include <cfloat>
#include <cmath>
#include <opencv2/video/tracking.hpp>

#include "Tracker/LKKernels.h"

using cv::AutoBuffer;
using cv::Mat;
using cv::Point;
using cv::Point2f;
using cv::Range;
using cv::Rect;
using cv::Size;

LKTrackerInvoker::LKTrackerInvoker(const LKLevel& level, const Point2f* prevPts, Point2f* nextPts, uchar* status,
                                   float* err)
    : prevImg(level.prevImg),
      prevDeriv(level.prevDeriv),
      nextImg(level.nextImg),
      prevPts(prevPts),
      nextPts(nextPts),
      status(status),
      err(err),
      winSize(level.winSize),
      criteria(level.criteria),
      level(level.level),
      maxLevel(level.maxLevel),
      flags(level.flags),
      minEigThreshold(level.minEigThreshold),
      nextRegion(level.nextRegion) {}

// Tests whether the window at `corner`, with the extra row and column that bilinear sampling
// reads, lies inside the valid part of the second image. If not, that rectangle is reported
// through `missed`. Without a region everything counts as computed.
bool LKTrackerInvoker::Computed(Point corner) const {
  if (!nextRegion) return true;
  const Rect window(corner, Size(winSize.width + 1, winSize.height + 1));
  if ((window & nextRegion->valid) == window) return true;
  if (nextRegion->missed) *nextRegion->missed = window;
  return false;
}

// Pointers into the one buffer that operator() allocates per call; each point overwrites the
// samples of the one before.
struct LKTrackerInvoker::Windows {
  int16_t* I;
  int16_t* Ix;
  int16_t* Iy;
  lk::WindowShape shape;
};

struct LKTrackerInvoker::Gradient {
  float A11 = 0;
  float A12 = 0;
  float A22 = 0;
  float D = 0;  // 1 / determinant
};

namespace {

// A window may hang over the edge: corners from -winSize up to the last pixel pass. The image data
// therefore needs a border of at least the window size on each side, or the sampling reads outside
// it.
bool Outside(Point corner, Size winSize, int cols, int rows) {
  return corner.x < -winSize.width || corner.x >= cols || corner.y < -winSize.height || corner.y >= rows;
}

}  // namespace

Point2f LKTrackerInvoker::HalfWindow() const { return {(winSize.width - 1) * 0.5f, (winSize.height - 1) * 0.5f}; }

void LKTrackerInvoker::operator()(const Range& range) const {
  const int cn = prevImg->channels();
  const lk::WindowShape shape{winSize.width * cn, winSize.height, cn};
  const size_t windowValues = static_cast<size_t>(shape.rowLength) * shape.rows;
  AutoBuffer<int16_t> buffer(windowValues * 3);
  const Windows w{buffer.data(), buffer.data() + windowValues, buffer.data() + 2 * windowValues, shape};
  for (int ptidx = range.start; ptidx < range.end; ++ptidx)
    if (!TrackPoint(ptidx, w)) return;
}

bool LKTrackerInvoker::TrackPoint(int ptidx, const Windows& w) const {
  const Point2f halfWin = HalfWindow();
  Point2f prevPt = prevPts[ptidx] * static_cast<float>(1. / (1 << level));
  // Every candidate starts the coarsest level from its own position.
  Point2f nextPt = level == maxLevel ? nextPts[ptidx] * static_cast<float>(1. / (1 << level)) : nextPts[ptidx] * 2.f;
  // Stored before any check, so a point given up on this level still passes a correctly scaled
  // start to the next finer one.
  nextPts[ptidx] = nextPt;

  // From here on positions are top-left window corners. On level 3 with a 20 x 20 window, point
  // (300, 200) becomes (37.5, 25) and its corner (28, 15.5).
  prevPt -= halfWin;
  const Point iprevPt(cvFloor(prevPt.x), cvFloor(prevPt.y));
  if (Outside(iprevPt, winSize, prevDeriv->cols, prevDeriv->rows)) {
    // Failing on a coarser level is not final, as finer levels may still track the point; only
    // level 0 clears the status.
    if (level == 0) {
      if (status) status[ptidx] = 0;
      if (err) err[ptidx] = 0;
    }
    return true;
  }
  Gradient g;
  if (!Textured(ptidx, prevPt, w, g)) return true;
  if (!Iterate(ptidx, nextPt - halfWin, g, w)) return false;
  return MeasureError(ptidx, w);
}

bool LKTrackerInvoker::Textured(int ptidx, Point2f prevPt, const Windows& w, Gradient& g) const {
  const Mat& I = *prevImg;
  const Mat& derivI = *prevDeriv;
  const int cn = w.shape.cn;
  // The derivative step is counted in 16-bit elements, the image step in bytes. Both are cast to
  // signed below because a negative row times an unsigned step would wrap.
  const size_t stepI = I.step, dstep = derivI.step / derivI.elemSize1();
  const Point iprevPt(cvFloor(prevPt.x), cvFloor(prevPt.y));
  const lk::GradientSums sums =
      lk::SampleWindow(I.data + iprevPt.y * static_cast<ptrdiff_t>(stepI) + iprevPt.x * cn, stepI,
                       derivI.ptr<int16_t>() + iprevPt.y * static_cast<ptrdiff_t>(dstep) + iprevPt.x * cn * 2, dstep,
                       w.shape, lk::WeightsFor(prevPt.x - iprevPt.x, prevPt.y - iprevPt.y), w.I, w.Ix, w.Iy);
  g.A11 = static_cast<float>(sums.A11) * lk::FLT_SCALE;
  g.A12 = static_cast<float>(sums.A12) * lk::FLT_SCALE;
  g.A22 = static_cast<float>(sums.A22) * lk::FLT_SCALE;

  const float D = g.A11 * g.A22 - g.A12 * g.A12;
  // Smaller eigenvalue of the gradient matrix divided by the window area: A11 = 500, A22 = 300,
  // A12 = 0 with a 20 x 20 window give 300 / 400 = 0.75. Flat areas and straight edges score near
  // 0.
  const float minEig = (g.A22 + g.A11 - std::sqrt((g.A11 - g.A22) * (g.A11 - g.A22) + 4.f * g.A12 * g.A12)) /
                       static_cast<float>(2 * winSize.width * winSize.height);
  if (err && (flags & cv::OPTFLOW_LK_GET_MIN_EIGENVALS) != 0) err[ptidx] = minEig;
  if (minEig < minEigThreshold || D < FLT_EPSILON) {
    if (level == 0 && status) status[ptidx] = 0;
    return false;
  }
  g.D = 1.f / D;
  return true;
}

bool LKTrackerInvoker::Iterate(int ptidx, Point2f nextPt, const Gradient& g, const Windows& w) const {
  const Mat& J = *nextImg;
  const size_t stepJ = J.step;
  const Point2f halfWin = HalfWindow();
  Point2f prevDelta(0.f, 0.f);
  for (int j = 0; j < criteria.maxCount; ++j) {
    const Point inextPt(cvFloor(nextPt.x), cvFloor(nextPt.y));
    if (Outside(inextPt, winSize, J.cols, J.rows)) {
      if (level == 0 && status) status[ptidx] = 0;
      break;
    }
    if (!Computed(inextPt)) return false;
    const lk::MismatchSums m =
        lk::Mismatch(J.data + inextPt.y * static_cast<ptrdiff_t>(stepJ) + inextPt.x * w.shape.cn, stepJ, w.shape,
                     lk::WeightsFor(nextPt.x - inextPt.x, nextPt.y - inextPt.y), w.I, w.Ix, w.Iy);
    const float b1 = static_cast<float>(m.b1) * lk::FLT_SCALE;
    const float b2 = static_cast<float>(m.b2) * lk::FLT_SCALE;
    // Solves the 2 x 2 system for the step that cancels the mismatch: A11 = 2, A22 = 1, A12 = 0 (D
    // = 0.5) and b = (1, 0.5) give (-0.5, -0.5).
    const Point2f delta((g.A12 * b2 - g.A22 * b1) * g.D, (g.A12 * b1 - g.A11 * b2) * g.D);
    nextPt += delta;
    nextPts[ptidx] = nextPt + halfWin;
    // The squared step length is compared, so epsilon counts in squared pixels here.
    if (delta.ddot(delta) <= criteria.epsilon) break;
    // Without j > 0, a tiny first step would pass for a reversal, since prevDelta starts at zero.
    // Steps of +0.3 and -0.3 from 50 end at 50.15.
    if (j > 0 && std::abs(delta.x + prevDelta.x) < 0.01 && std::abs(delta.y + prevDelta.y) < 0.01) {
      // Oscillating between two positions: settle half way.
      nextPts[ptidx] -= delta * 0.5f;
      break;
    }
    prevDelta = delta;
  }
  return true;
}

bool LKTrackerInvoker::MeasureError(int ptidx, const Windows& w) const {
  if ((status && !status[ptidx]) || !err || level != 0 || (flags & cv::OPTFLOW_LK_GET_MIN_EIGENVALS) != 0) return true;
  const Mat& J = *nextImg;
  const int cn = w.shape.cn;
  const Point2f nextPoint = nextPts[ptidx] - HalfWindow();
  const Point inextPoint(cvFloor(nextPoint.x), cvFloor(nextPoint.y));
  // Checked again because the last step of Iterate moved the point after its own check.
  if (Outside(inextPoint, winSize, J.cols, J.rows)) {
    if (status) status[ptidx] = 0;
    return true;
  }
  if (!Computed(inextPoint)) return false;
  const int64_t errval =
      lk::AbsDifference(J.data + inextPoint.y * static_cast<ptrdiff_t>(J.step) + inextPoint.x * cn, J.step, w.shape,
                        lk::WeightsFor(nextPoint.x - inextPoint.x, nextPoint.y - inextPoint.y), w.I);
  // Mean absolute difference per value in grey levels: a sum of 25600 over 20 x 20 single-channel
  // values gives 25600 / 12800 = 2.
  err[ptidx] = static_cast<float>(errval) / static_cast<float>(32 * winSize.width * cn * winSize.height);
  return true;
}
