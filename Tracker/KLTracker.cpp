#include "Tracker/KLTracker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "Tracker/LKTrackerInvoker.h"
#include "Tracker/RegionPyramid.h"
#include "Tracker/ScharrDeriv.h"
#include "settings/ParameterSet.h"

CandidateList candidates;

namespace {

// Failed preconditions raise the library's assertion error in the variant's name.
constexpr char kAssertFunction[] = "calcOpticalFlowPyrLK_many_local";
#define KLT_ASSERT(expr)                                                                      \
  do {                                                                                        \
    if (!(expr)) cv::error(cv::Error::StsAssert, #expr, kAssertFunction, __FILE__, __LINE__); \
  } while (false)

constexpr int kGridSide = 5;
constexpr int kGridSpacingDivisor = 6;
constexpr float kErrorScale = 170.f;
constexpr float kNoBestError = 1e10f;
constexpr int kDerivDepth = CV_16S;
// Reachable pyramids: the second image is computed around the candidates'
// windows at the start of each level, widened by this many pixels; a window
// that walks further computes what it needs.
constexpr int kReachMargin = 2;

// Buffers kept between searches so that a search allocates nothing.
struct SearchScratch {
  RegionPyramid prev, next;
  cv::Mat derivIBuf;
};

bool Restrictable(cv::InputArray image) {
  if (image.kind() != cv::_InputArray::MAT) return false;
  const cv::Mat m = image.getMat();
  return !m.empty() && m.depth() == CV_8U && !m.isSubmatrix();
}

cv::Rect Widen(cv::Rect r, int by) { return cv::Rect(r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by); }

// The pixels a window whose top-left corner reads at `estimate` (before the
// half-window shift) can touch: the window plus the bilinear neighbours.
cv::Rect WindowAt(cv::Point2f estimate, cv::Size winSize, cv::Size levelSize) {
  const cv::Point2f halfWin((winSize.width - 1) * 0.5f, (winSize.height - 1) * 0.5f);
  const cv::Point2f corner = estimate - halfWin;
  // Clamped so that far estimates cannot overflow the rectangle arithmetic.
  const int x = std::clamp(cvFloor(corner.x), -winSize.width - 1, levelSize.width + 1);
  const int y = std::clamp(cvFloor(corner.y), -winSize.height - 1, levelSize.height + 1);
  return cv::Rect(x, y, winSize.width + 1, winSize.height + 1);
}

// A pyramid given as a list: its highest level and level step (2 when the
// derivatives are interleaved); every image must carry the window's padding.
void ReadPyramidList(const std::vector<cv::Mat>& pyr, cv::Size winSize, int& levels, int& lvlStep) {
  if (levels % 2 == 1 && pyr[0].channels() * 2 == pyr[1].channels() && pyr[1].depth() == kDerivDepth) {
    lvlStep = 2;
    levels /= 2;
  }
  for (const cv::Mat& image : pyr) {
    cv::Size fullSize;
    cv::Point ofs;
    image.locateROI(fullSize, ofs);
    KLT_ASSERT(ofs.x >= winSize.width && ofs.y >= winSize.height &&
               ofs.x + image.cols + winSize.width <= fullSize.width &&
               ofs.y + image.rows + winSize.height <= fullSize.height);
  }
}

// Reachable pyramids, first image: the query point's window on this level and
// the derivative under it (zero outside the level, as in the whole-frame path).
void PrepareFirstLevel(RegionPyramid& pyr, int level, cv::Point2f query, cv::Size winSize, cv::Mat& paddedDeriv,
                       cv::Mat& derivI) {
  const cv::Mat& image = pyr.Level(level);
  const cv::Rect window = WindowAt(query * static_cast<float>(1. / (1 << level)), winSize, image.size());
  if (window.x < -winSize.width || window.x >= image.cols || window.y < -winSize.height || window.y >= image.rows)
    return;  // the worker reads nothing here
  const cv::Rect inside = window & cv::Rect(0, 0, image.cols, image.rows);
  pyr.Ensure(level, window | Widen(inside, 1));
  paddedDeriv(window + cv::Point(winSize.width, winSize.height)).setTo(0);
  ScharrDeriv(image, derivI, inside);
}

// Reachable pyramids, second image: the windows every candidate starts this level from.
void PrepareSecondLevel(RegionPyramid& pyr, int level, int maxLevel, int count, cv::Size winSize) {
  cv::Rect reach;
  for (int k = 0; k < count; ++k) {
    const cv::Point2f& p = candidates.points[k];
    const cv::Point2f start = level == maxLevel ? p * static_cast<float>(1. / (1 << level)) : p * 2.f;
    reach |= WindowAt(start, winSize, pyr.Level(level).size());
  }
  pyr.Ensure(level, Widen(reach, kReachMargin));
}

int searchWindowBound = 0;  // tracking thread only

struct CallTimer {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  ~CallTimer() { candidates.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
};

}  // namespace

void MakeCandidateGrid(int count, cv::Point2f point, int spacingBase) {
  const int stepPixels = spacingBase / kGridSpacingDivisor;  // whole pixels
  const float step = static_cast<float>(stepPixels);
  const int half = kGridSide / 2;
  const cv::Point2f start(point.x - half * step, point.y - half * step);
  candidates.points.clear();
  candidates.errors.clear();
  for (int k = 0; k < count; ++k) {
    const int i = k / kGridSide, j = k % kGridSide;
    candidates.points.emplace_back(start.x + j * step, start.y + i * step);
    candidates.errors.push_back(-1.f);
  }
}

namespace {

// Both searches; `onlyReachable` lets plain images be computed only where the windows reach.
void RunMany(cv::InputArray prevImg, cv::InputArray nextImg, cv::InputArray prevPts, cv::OutputArray status,
             cv::OutputArray err, const ManySearchSettings& settings, bool onlyReachable) {
  const CallTimer timer;
  const int ww = settings.windowBound;
  const int count = settings.count;
  int maxLevel = settings.maxLevel;
  cv::TermCriteria criteria = settings.criteria;
  const auto minEigThreshold = static_cast<float>(settings.minEigThreshold);
  const cv::Size winSize(std::min(settings.winSide, ww), std::min(settings.winSide, ww));
  const cv::Size pyramidWinSize(ww, ww);

  cv::Mat prevPtsMat = prevPts.getMat();
  KLT_ASSERT(maxLevel >= 0 && winSize.width > 2 && winSize.height > 2);
  // An empty list is no query points (the library's checkVector refuses empty matrices).
  int npoints = 0;
  if (!prevPtsMat.empty()) KLT_ASSERT((npoints = prevPtsMat.checkVector(2, CV_32F, true)) >= 0);
  if (npoints == 0) {
    status.release();
    err.release();
    return;
  }
  // Each candidate holds a single estimate, so a search refines one query point.
  KLT_ASSERT(npoints == 1);
  KLT_ASSERT(count >= 0 && count <= static_cast<int>(candidates.points.size()) &&
             count <= static_cast<int>(candidates.errors.size()));
  const cv::Point2f* query = prevPtsMat.ptr<cv::Point2f>();

  status.create(npoints, 1, CV_8U, -1, true);
  cv::Mat statusMat = status.getMat();
  KLT_ASSERT(statusMat.isContinuous());
  statusMat.setTo(1);
  uchar* sharedStatus = statusMat.ptr();
  if (err.needed()) {
    err.create(npoints, 1, CV_32F, -1, true);
    cv::Mat errMat = err.getMat();
    KLT_ASSERT(errMat.isContinuous());
    errMat.setTo(0);
  }

  thread_local SearchScratch scratch;
  const bool reachable = onlyReachable && Restrictable(prevImg) && Restrictable(nextImg);
  std::vector<cv::Mat> prevPyr, nextPyr;
  int levels1, levels2, lvlStep1 = 1, lvlStep2 = 1;
  if (reachable) {
    scratch.prev.Reset(prevImg.getMat(), pyramidWinSize, maxLevel);
    scratch.next.Reset(nextImg.getMat(), pyramidWinSize, maxLevel);
    for (int level = 0; level <= scratch.prev.MaxLevel(); ++level) prevPyr.push_back(scratch.prev.Level(level));
    for (int level = 0; level <= scratch.next.MaxLevel(); ++level) nextPyr.push_back(scratch.next.Level(level));
    levels1 = scratch.prev.MaxLevel();
    levels2 = scratch.next.MaxLevel();
  } else {
    if (prevImg.isMatVector()) {
      prevImg.getMatVector(prevPyr);
      levels1 = static_cast<int>(prevPyr.size()) - 1;
      KLT_ASSERT(levels1 >= 0);
      ReadPyramidList(prevPyr, winSize, levels1, lvlStep1);
    } else {
      levels1 = cv::buildOpticalFlowPyramid(prevImg, prevPyr, pyramidWinSize, maxLevel, false, cv::BORDER_REFLECT_101,
                                            cv::BORDER_CONSTANT, true);
    }
    if (nextImg.isMatVector()) {
      nextImg.getMatVector(nextPyr);
      levels2 = static_cast<int>(nextPyr.size()) - 1;
      KLT_ASSERT(levels2 >= 0);
      ReadPyramidList(nextPyr, winSize, levels2, lvlStep2);
    } else {
      levels2 = cv::buildOpticalFlowPyramid(nextImg, nextPyr, pyramidWinSize, maxLevel, false, cv::BORDER_REFLECT_101,
                                            cv::BORDER_CONSTANT, true);
    }
  }
  maxLevel = std::min({maxLevel, levels1, levels2});

  if ((criteria.type & cv::TermCriteria::COUNT) == 0) {
    criteria.maxCount = 30;
  } else {
    criteria.maxCount = std::clamp(criteria.maxCount, 0, 100);
  }
  if ((criteria.type & cv::TermCriteria::EPS) == 0) {
    criteria.epsilon = 0.01;
  } else {
    criteria.epsilon = std::clamp(criteria.epsilon, 0., 10.);
  }
  criteria.epsilon *= criteria.epsilon;

  // One derivative buffer for all levels, padded by the window with zeros.
  cv::Mat& derivIBuf = scratch.derivIBuf;
  if (lvlStep1 == 1) {
    derivIBuf.create(prevPyr[0].rows + winSize.height * 2, prevPyr[0].cols + winSize.width * 2,
                     CV_MAKETYPE(kDerivDepth, prevPyr[0].channels() * 2));
  }

  for (int level = maxLevel; level >= 0; --level) {
    KLT_ASSERT(prevPyr[level * lvlStep1].size() == nextPyr[level * lvlStep2].size());
    KLT_ASSERT(prevPyr[level * lvlStep1].type() == nextPyr[level * lvlStep2].type());
    const cv::Mat& prevLevel = prevPyr[level * lvlStep1];
    const cv::Mat& nextLevel = nextPyr[level * lvlStep2];

    cv::Mat derivI;
    if (lvlStep1 == 1) {
      const cv::Size imgSize = prevLevel.size();
      cv::Mat paddedDeriv(imgSize.height + winSize.height * 2, imgSize.width + winSize.width * 2, derivIBuf.type(),
                          derivIBuf.ptr());
      derivI = paddedDeriv(cv::Rect(winSize.width, winSize.height, imgSize.width, imgSize.height));
      if (reachable) {
        PrepareFirstLevel(scratch.prev, level, query[0], winSize, paddedDeriv, derivI);
        PrepareSecondLevel(scratch.next, level, maxLevel, count, winSize);
      } else {
        ScharrDeriv(prevLevel, derivI);
        cv::copyMakeBorder(derivI, paddedDeriv, winSize.height, winSize.height, winSize.width, winSize.width,
                           cv::BORDER_CONSTANT | cv::BORDER_ISOLATED);
      }
    } else {
      derivI = prevPyr[level * lvlStep1 + 1];
    }

    // Every candidate carries its own estimate down the levels; the status is shared.
    for (int k = 0; k < count; ++k) {
      cv::Point2f& point = candidates.points[k];
      float& error = candidates.errors[k];
      if (!reachable) {
        cv::parallel_for_(cv::Range(0, npoints),
                          LKTrackerInvoker(prevLevel, derivI, nextLevel, query, &point, sharedStatus, &error, winSize,
                                           criteria, level, maxLevel, settings.flags, minEigThreshold));
        continue;
      }
      // A window outside the computed part: compute more, run again from the same inputs.
      const cv::Point2f startPoint = point;
      const float startError = error;
      for (cv::Rect missed;; missed = cv::Rect()) {
        const ComputedRegion region{scratch.next.Valid(level), &missed};
        cv::parallel_for_(cv::Range(0, npoints),
                          LKTrackerInvoker(prevLevel, derivI, nextLevel, query, &point, sharedStatus, &error, winSize,
                                           criteria, level, maxLevel, settings.flags, minEigThreshold, &region));
        if (missed.empty()) break;
        point = startPoint;
        error = startError;
        scratch.next.Ensure(level, Widen(missed, winSize.width));
      }
    }
  }
}

}  // namespace

void TrackPyrLKMany(cv::InputArray prevImg, cv::InputArray nextImg, cv::InputArray prevPts, cv::OutputArray status,
                    cv::OutputArray err, const ManySearchSettings& settings) {
  RunMany(prevImg, nextImg, prevPts, status, err, settings, true);
}

void TrackPyrLKManyWholeFrame(cv::InputArray prevImg, cv::InputArray nextImg, cv::InputArray prevPts,
                              cv::OutputArray status, cv::OutputArray err, const ManySearchSettings& settings) {
  RunMany(prevImg, nextImg, prevPts, status, err, settings, false);
}

void SetSearchWindowBound(int windowWidth) { searchWindowBound = windowWidth; }

int SearchWindowBound() { return searchWindowBound; }

double SearchTarget(const cv::Mat& first, const cv::Mat& second, int& row, int& col, bool update) {
  std::vector<cv::Point2f> query{cv::Point2f(static_cast<float>(col), static_cast<float>(row))};
  MakeCandidateGrid(kCandidateCount, query[0], parameters.search_width);
  std::vector<uchar> status;
  std::vector<float> libraryErrors;
  try {
    TrackPyrLKMany(first, second, query, status, libraryErrors,
                   ManySearchSettings{.winSide = parameters.search_height, .windowBound = searchWindowBound});
  } catch (const cv::Exception&) {
    // Parameters the search cannot run with count as a failed search, not as a fault of the thread.
    return -kErrorScale;
  }

  return kErrorScale * ChooseCandidate(row, col, update);
}

float ChooseCandidate(int& row, int& col, bool update) {
  float bestError = kNoBestError;
  cv::Point2f best(0.f, 0.f);
  for (size_t k = 0; k < candidates.errors.size(); ++k) {
    if (bestError > candidates.errors[k]) {
      bestError = candidates.errors[k];
      best = candidates.points[k];
    }
  }
  if (update) {
    col = static_cast<int>(std::roundf(best.x));
    row = static_cast<int>(std::roundf(best.y));
  }
  return bestError;
}
