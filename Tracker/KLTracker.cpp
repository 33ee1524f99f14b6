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

// The query point, checked: nullptr when the list is empty (status and err
// released), else status set to 1 and err to 0 for it.
const cv::Point2f* CheckQuery(cv::InputArray prevPts, cv::OutputArray status, cv::OutputArray err, int count) {
  cv::Mat prevPtsMat = prevPts.getMat();
  // An empty list is no query points (the library's checkVector refuses empty matrices).
  int npoints = 0;
  if (!prevPtsMat.empty()) KLT_ASSERT((npoints = prevPtsMat.checkVector(2, CV_32F, true)) >= 0);
  if (npoints == 0) {
    status.release();
    err.release();
    return nullptr;
  }
  // Each candidate holds a single estimate, so a search refines one query point.
  KLT_ASSERT(npoints == 1);
  KLT_ASSERT(count >= 0 && count <= static_cast<int>(candidates.points.size()) &&
             count <= static_cast<int>(candidates.errors.size()));
  status.create(npoints, 1, CV_8U, -1, true);
  cv::Mat statusMat = status.getMat();
  KLT_ASSERT(statusMat.isContinuous());
  statusMat.setTo(1);
  if (err.needed()) {
    err.create(npoints, 1, CV_32F, -1, true);
    cv::Mat errMat = err.getMat();
    KLT_ASSERT(errMat.isContinuous());
    errMat.setTo(0);
  }
  return prevPtsMat.ptr<cv::Point2f>();
}

// Both images' levels, and for a pyramid list the step between levels in it.
struct Pyramids {
  std::vector<cv::Mat> prev, next;
  int prevLevels = 0, nextLevels = 0;
  int prevStep = 1, nextStep = 1;
};

// One image's levels from a pyramid list, or built whole from a plain image;
// its highest level. `check` names the list's precondition in the assertion.
int WholePyramid(cv::InputArray image, std::vector<cv::Mat>& pyr, cv::Size winSize, cv::Size pyramidWinSize,
                 int maxLevel, int& step, const char* check) {
  if (!image.isMatVector()) {
    return cv::buildOpticalFlowPyramid(image, pyr, pyramidWinSize, maxLevel, false, cv::BORDER_REFLECT_101,
                                       cv::BORDER_CONSTANT, true);
  }
  image.getMatVector(pyr);
  int levels = static_cast<int>(pyr.size()) - 1;
  if (levels < 0) cv::error(cv::Error::StsAssert, check, kAssertFunction, __FILE__, __LINE__);
  ReadPyramidList(pyr, winSize, levels, step);
  return levels;
}

// Reachable: the scratch pyramids, computed later only where the windows reach.
void BuildPyramids(cv::InputArray prevImg, cv::InputArray nextImg, bool reachable, SearchScratch& scratch,
                   cv::Size winSize, cv::Size pyramidWinSize, int maxLevel, Pyramids& p) {
  if (reachable) {
    scratch.prev.Reset(prevImg.getMat(), pyramidWinSize, maxLevel);
    scratch.next.Reset(nextImg.getMat(), pyramidWinSize, maxLevel);
    for (int level = 0; level <= scratch.prev.MaxLevel(); ++level) p.prev.push_back(scratch.prev.Level(level));
    for (int level = 0; level <= scratch.next.MaxLevel(); ++level) p.next.push_back(scratch.next.Level(level));
    p.prevLevels = scratch.prev.MaxLevel();
    p.nextLevels = scratch.next.MaxLevel();
    return;
  }
  p.prevLevels = WholePyramid(prevImg, p.prev, winSize, pyramidWinSize, maxLevel, p.prevStep, "levels1 >= 0");
  p.nextLevels = WholePyramid(nextImg, p.next, winSize, pyramidWinSize, maxLevel, p.nextStep, "levels2 >= 0");
}

// The library's rules: 30 iterations and 0.01 when not asked for, else clamped; epsilon squared.
cv::TermCriteria NormalisedCriteria(cv::TermCriteria criteria) {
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
  return criteria;
}

// What every level of one search shares.
struct ManySearch {
  const Pyramids& pyr;
  SearchScratch& scratch;
  bool reachable;
  const cv::Point2f* query;
  uchar* status;
  int count;
  LKLevel lk;  // level and images set per level
};

// The first image's derivative on this level, in the padded buffer (from a
// pyramid list with derivatives: the list's own).
cv::Mat LevelDerivative(const ManySearch& s, int level) {
  const cv::Size winSize = s.lk.winSize;
  if (s.pyr.prevStep != 1) return s.pyr.prev[level * s.pyr.prevStep + 1];
  const cv::Size imgSize = s.pyr.prev[level].size();
  cv::Mat& buffer = s.scratch.derivIBuf;
  cv::Mat paddedDeriv(imgSize.height + winSize.height * 2, imgSize.width + winSize.width * 2, buffer.type(),
                      buffer.ptr());
  cv::Mat derivI = paddedDeriv(cv::Rect(winSize.width, winSize.height, imgSize.width, imgSize.height));
  if (s.reachable) {
    PrepareFirstLevel(s.scratch.prev, level, s.query[0], winSize, paddedDeriv, derivI);
    PrepareSecondLevel(s.scratch.next, level, s.lk.maxLevel, s.count, winSize);
  } else {
    ScharrDeriv(s.pyr.prev[level], derivI);
    cv::copyMakeBorder(derivI, paddedDeriv, winSize.height, winSize.height, winSize.width, winSize.width,
                       cv::BORDER_CONSTANT | cv::BORDER_ISOLATED);
  }
  return derivI;
}

// Every candidate carries its own estimate down one level; the status is shared.
void SearchLevel(ManySearch& s, int level) {
  const std::vector<cv::Mat>& prevPyr = s.pyr.prev;
  const std::vector<cv::Mat>& nextPyr = s.pyr.next;
  const int lvlStep1 = s.pyr.prevStep, lvlStep2 = s.pyr.nextStep;
  KLT_ASSERT(prevPyr[level * lvlStep1].size() == nextPyr[level * lvlStep2].size());
  KLT_ASSERT(prevPyr[level * lvlStep1].type() == nextPyr[level * lvlStep2].type());
  const cv::Mat derivI = LevelDerivative(s, level);
  LKLevel lk = s.lk;
  lk.prevImg = &prevPyr[level * lvlStep1];
  lk.prevDeriv = &derivI;
  lk.nextImg = &nextPyr[level * lvlStep2];
  lk.level = level;
  const cv::Range one(0, 1);  // the one query point
  for (int k = 0; k < s.count; ++k) {
    cv::Point2f& point = candidates.points[k];
    float& error = candidates.errors[k];
    if (!s.reachable) {
      LKTrackerInvoker(lk, s.query, &point, s.status, &error)(one);
      continue;
    }
    // A window outside the computed part: compute more, run again from the same inputs.
    const cv::Point2f startPoint = point;
    const float startError = error;
    for (cv::Rect missed;; missed = cv::Rect()) {
      const ComputedRegion region{s.scratch.next.Valid(level), &missed};
      lk.nextRegion = &region;
      LKTrackerInvoker(lk, s.query, &point, s.status, &error)(one);
      if (missed.empty()) break;
      point = startPoint;
      error = startError;
      s.scratch.next.Ensure(level, Widen(missed, lk.winSize.width));
    }
  }
}

// Both searches; `onlyReachable` lets plain images be computed only where the windows reach.
void RunMany(cv::InputArray prevImg, cv::InputArray nextImg, cv::InputArray prevPts, cv::OutputArray status,
             cv::OutputArray err, const ManySearchSettings& settings, bool onlyReachable) {
  const CallTimer timer;
  const int ww = settings.windowBound;
  const cv::Size winSize(std::min(settings.winSide, ww), std::min(settings.winSide, ww));
  int maxLevel = settings.maxLevel;
  KLT_ASSERT(maxLevel >= 0 && winSize.width > 2 && winSize.height > 2);
  const cv::Point2f* query = CheckQuery(prevPts, status, err, settings.count);
  if (!query) return;

  thread_local SearchScratch scratch;
  const bool reachable = onlyReachable && Restrictable(prevImg) && Restrictable(nextImg);
  Pyramids pyr;
  BuildPyramids(prevImg, nextImg, reachable, scratch, winSize, cv::Size(ww, ww), maxLevel, pyr);
  maxLevel = std::min({maxLevel, pyr.prevLevels, pyr.nextLevels});

  // One derivative buffer for all levels, padded by the window with zeros.
  // Zeroed whole when made: the searches write it only about the target, so
  // an untouched one would take resident memory page by page, for hours, as
  // the target wanders over the frame.
  if (pyr.prevStep == 1) {
    const cv::Size size(pyr.prev[0].cols + winSize.width * 2, pyr.prev[0].rows + winSize.height * 2);
    const int type = CV_MAKETYPE(kDerivDepth, pyr.prev[0].channels() * 2);
    if (scratch.derivIBuf.size() != size || scratch.derivIBuf.type() != type)
      scratch.derivIBuf = cv::Mat::zeros(size, type);
  }
  LKLevel lk;
  lk.winSize = winSize;
  lk.criteria = NormalisedCriteria(settings.criteria);
  lk.maxLevel = maxLevel;
  lk.flags = settings.flags;
  lk.minEigThreshold = static_cast<float>(settings.minEigThreshold);
  ManySearch search{pyr, scratch, reachable, query, status.getMat().ptr(), settings.count, lk};
  for (int level = maxLevel; level >= 0; --level) SearchLevel(search, level);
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

double SearchTarget(const cv::Mat& first, const cv::Mat& second, int windowBound, int& row, int& col, bool update) {
  std::vector<cv::Point2f> query{cv::Point2f(static_cast<float>(col), static_cast<float>(row))};
  MakeCandidateGrid(kCandidateCount, query[0], parameters.search_width);
  std::vector<uchar> status;
  std::vector<float> libraryErrors;
  try {
    TrackPyrLKMany(first, second, query, status, libraryErrors,
                   ManySearchSettings{.winSide = parameters.search_height, .windowBound = windowBound});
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
