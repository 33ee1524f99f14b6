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

bool LKTrackerInvoker::Computed(Point corner) const {
  if (!nextRegion) return true;
  const Rect window(corner, Size(winSize.width + 1, winSize.height + 1));
  if ((window & nextRegion->valid) == window) return true;
  if (nextRegion->missed) *nextRegion->missed = window;
  return false;
}

void LKTrackerInvoker::operator()(const Range& range) const {
  const Point2f halfWin((winSize.width - 1) * 0.5f, (winSize.height - 1) * 0.5f);
  const Mat& I = *prevImg;
  const Mat& J = *nextImg;
  const Mat& derivI = *prevDeriv;
  const int cn = I.channels();
  const lk::WindowShape shape{winSize.width * cn, winSize.height, cn};
  const size_t stepI = I.step, stepJ = J.step, dstep = derivI.step / derivI.elemSize1();
  const size_t windowValues = static_cast<size_t>(shape.rowLength) * shape.rows;
  AutoBuffer<int16_t> buffer(windowValues * 3);
  int16_t* Iwin = buffer.data();
  int16_t* Ixwin = Iwin + windowValues;
  int16_t* Iywin = Ixwin + windowValues;

  for (int ptidx = range.start; ptidx < range.end; ++ptidx) {
    Point2f prevPt = prevPts[ptidx] * static_cast<float>(1. / (1 << level));
    // Every candidate starts the coarsest level from its own position.
    Point2f nextPt = level == maxLevel ? nextPts[ptidx] * static_cast<float>(1. / (1 << level)) : nextPts[ptidx] * 2.f;
    nextPts[ptidx] = nextPt;

    prevPt -= halfWin;
    const Point iprevPt(cvFloor(prevPt.x), cvFloor(prevPt.y));
    if (iprevPt.x < -winSize.width || iprevPt.x >= derivI.cols || iprevPt.y < -winSize.height ||
        iprevPt.y >= derivI.rows) {
      if (level == 0) {
        if (status) status[ptidx] = 0;
        if (err) err[ptidx] = 0;
      }
      continue;
    }

    // Window of the first image and its derivative, and the gradient matrix.
    const lk::GradientSums g =
        lk::SampleWindow(I.data + iprevPt.y * static_cast<ptrdiff_t>(stepI) + iprevPt.x * cn, stepI,
                         derivI.ptr<int16_t>() + iprevPt.y * static_cast<ptrdiff_t>(dstep) + iprevPt.x * cn * 2, dstep,
                         shape, lk::WeightsFor(prevPt.x - iprevPt.x, prevPt.y - iprevPt.y), Iwin, Ixwin, Iywin);
    const float A11 = static_cast<float>(g.A11) * lk::FLT_SCALE;
    const float A12 = static_cast<float>(g.A12) * lk::FLT_SCALE;
    const float A22 = static_cast<float>(g.A22) * lk::FLT_SCALE;

    float D = A11 * A22 - A12 * A12;
    const float minEig = (A22 + A11 - std::sqrt((A11 - A22) * (A11 - A22) + 4.f * A12 * A12)) /
                         static_cast<float>(2 * winSize.width * winSize.height);
    if (err && (flags & cv::OPTFLOW_LK_GET_MIN_EIGENVALS) != 0) err[ptidx] = minEig;
    if (minEig < minEigThreshold || D < FLT_EPSILON) {
      if (level == 0 && status) status[ptidx] = 0;
      continue;
    }
    D = 1.f / D;

    // Newton steps on the second image.
    nextPt -= halfWin;
    Point2f prevDelta(0.f, 0.f);
    for (int j = 0; j < criteria.maxCount; ++j) {
      const Point inextPt(cvFloor(nextPt.x), cvFloor(nextPt.y));
      if (inextPt.x < -winSize.width || inextPt.x >= J.cols || inextPt.y < -winSize.height || inextPt.y >= J.rows) {
        if (level == 0 && status) status[ptidx] = 0;
        break;
      }
      if (!Computed(inextPt)) return;
      const lk::MismatchSums m =
          lk::Mismatch(J.data + inextPt.y * static_cast<ptrdiff_t>(stepJ) + inextPt.x * cn, stepJ, shape,
                       lk::WeightsFor(nextPt.x - inextPt.x, nextPt.y - inextPt.y), Iwin, Ixwin, Iywin);
      const float b1 = static_cast<float>(m.b1) * lk::FLT_SCALE;
      const float b2 = static_cast<float>(m.b2) * lk::FLT_SCALE;
      const Point2f delta((A12 * b2 - A22 * b1) * D, (A12 * b1 - A11 * b2) * D);
      nextPt += delta;
      nextPts[ptidx] = nextPt + halfWin;
      if (delta.ddot(delta) <= criteria.epsilon) break;
      if (j > 0 && std::abs(delta.x + prevDelta.x) < 0.01 && std::abs(delta.y + prevDelta.y) < 0.01) {
        // Oscillating between two positions: settle half way.
        nextPts[ptidx] -= delta * 0.5f;
        break;
      }
      prevDelta = delta;
    }

    // The error of the final position, at full resolution only.
    if ((!status || status[ptidx]) && err && level == 0 && (flags & cv::OPTFLOW_LK_GET_MIN_EIGENVALS) == 0) {
      const Point2f nextPoint = nextPts[ptidx] - halfWin;
      const Point inextPoint(cvFloor(nextPoint.x), cvFloor(nextPoint.y));
      if (inextPoint.x < -winSize.width || inextPoint.x >= J.cols || inextPoint.y < -winSize.height ||
          inextPoint.y >= J.rows) {
        if (status) status[ptidx] = 0;
        continue;
      }
      if (!Computed(inextPoint)) return;
      const int64_t errval =
          lk::AbsDifference(J.data + inextPoint.y * static_cast<ptrdiff_t>(stepJ) + inextPoint.x * cn, stepJ, shape,
                            lk::WeightsFor(nextPoint.x - inextPoint.x, nextPoint.y - inextPoint.y), Iwin);
      err[ptidx] = static_cast<float>(errval) / static_cast<float>(32 * winSize.width * cn * winSize.height);
    }
  }
}
