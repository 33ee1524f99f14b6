/*
 * Maintains the float picture of the target that ExactMode turns, pastes into the previous frame
 * and, after an accepted search, refreshes by capture. StartTemplate has to run first, since it
 * makes the buffers and an empty templateImage means no template. Turning, resizing, rescaling and
 * nudging share one pattern: they build the new picture in templateWork while templateImage stays
 * readable, then FinishReshape copies it back. Sizes come from the shared parameters, and a
 * separate locked copy serves readers on other threads.
 */
#include "Tracker/AppearanceTemplate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "head/Commands.h"
#include "head/RotationHistory.h"
#include "head/TargetTrack.h"
#include "settings/ParameterSet.h"

TrackerImages trackerImages;

namespace {

// Signed copies of the sizes, so that positions minus sizes can go below zero; the 64-bit margins
// keep the guards' sums from overflowing.
struct Geometry {
  int wh, ww, uh, uw;
  int64_t mh, mw;
};

Geometry CurrentGeometry() {
  const uint32_t wh = parameters.window_height, ww = parameters.window_width;
  const uint32_t uh = parameters.update_height, uw = parameters.update_width;
  // Unsigned as the sizes are: an update area smaller than its window gives
  // a huge margin, which the capture guards then reject.
  return Geometry{static_cast<int>(wh),
                  static_cast<int>(ww),
                  static_cast<int>(uh),
                  static_cast<int>(uw),
                  static_cast<int64_t>((uh - wh) >> 1),
                  static_cast<int64_t>((uw - ww) >> 1)};
}

// Side of the square template buffers: cells are addressed up to the update
// size itself, so one more than the largest size in use.
int BufferSide() {
  // The window limits count too, because ResizeTemplate changes the sizes without reallocating the
  // buffers.
  const uint32_t side = std::max({parameters.window_max_height, parameters.window_max_width,
                                  parameters.update_height.load(), parameters.update_width.load()});
  return static_cast<int>(side) + 1;
}

// The capture guards: the update area must lie inside the frame.
bool UpdateAreaInside(const cv::Mat& frame, int64_t row, int64_t col, const Geometry& g) {
  // With a square area of 60, margins of 9 and a frame 640 wide, columns 9 to 588 pass.
  // RegionOrigin still has to shift the region near the border.
  return !(col + g.uh - g.mw >= frame.cols || row + g.uw - g.mh >= frame.rows || col - g.mw < 0 || row - g.mh < 0);
}

// Where the paste writes template cell (1, 1) for a target at (row, col).
void PasteOrigin(int row, int col, const Geometry& g, int& top, int& left) {
  // For a 60-pixel area and a target at (100, 100) this gives top 70 and left 69.
  top = row - g.uh / 2;
  left = col - g.uw / 2 - 1;
}

// Origin of the frame region whose cell (r, c) feeds template cell (r, c):
// the paste's, so that a template pasted at a position shows what was taken
// there. Near the border it moves inside the frame; false when the frame is
// smaller than the update area.
bool RegionOrigin(const cv::Mat& frame, int row, int col, const Geometry& g, int& r0, int& c0) {
  // Cells count from 1, so an origin of -1 reads pixel 0 first. With 480 rows and an area of 60
  // the last origin is 419, and cell 60 reads row 479.
  const int lastRow = frame.rows - 1 - g.uh, lastCol = frame.cols - 1 - g.uw;
  // Must come before the clamps, which need a lower bound no greater than the upper one.
  if (lastRow < -1 || lastCol < -1) return false;
  PasteOrigin(row, col, g, r0, c0);
  r0 = std::clamp(r0 - 1, -1, lastRow);
  c0 = std::clamp(c0 - 1, -1, lastCol);
  return true;
}

// t is the weight of b: 0 gives a, 1 gives b.
cv::Vec3f Blend(const cv::Vec3f& a, const cv::Vec3f& b, double t) {
  cv::Vec3f r;
  for (int k = 0; k < 3; ++k) r[k] = static_cast<float>((1 - t) * a[k] + t * b[k]);
  return r;
}

// Bilinear sample at (y, x) with 0 <= y <= lastRow and 0 <= x <= lastCol.
template <typename Pixel>
cv::Vec3f Bilinear(const cv::Mat& image, double y, double x, int lastRow, int lastCol) {
  const int y0 = static_cast<int>(std::floor(y)), x0 = static_cast<int>(std::floor(x));
  // On the last row or column the second neighbour falls back to the first, so nothing past the
  // edge is read.
  const int y1 = std::min(y0 + 1, lastRow), x1 = std::min(x0 + 1, lastCol);
  const double fy = y - y0, fx = x - x0;
  auto at = [&](int r, int c) { return cv::Vec3f(image.at<Pixel>(r, c)); };
  return Blend(Blend(at(y0, x0), at(y0, x1), fx), Blend(at(y1, x0), at(y1, x1), fx), fy);
}

int CaptureInto(cv::Mat& target, const cv::Mat& frame, int row, int col, double alpha) {
  if (target.empty()) return -1;
  const Geometry g = CurrentGeometry();
  int r0 = 0, c0 = 0;
  if (!UpdateAreaInside(frame, row, col, g) || !RegionOrigin(frame, row, col, g, r0, c0)) return -1;
  const cv::Mat& mask = trackerImages.templateMask;
  // Every check is done by now, so a return of -1 leaves the target untouched.
  for (int r = g.uh; r >= 1; --r) {
    for (int c = g.uw; c >= 1; --c) {
      const cv::Vec3f region(frame.at<cv::Vec3b>(r0 + r, c0 + c));
      cv::Vec3f& cell = target.at<cv::Vec3f>(r, c);
      // Outside the disc the frame replaces the cell outright. With alpha 1 both branches give the
      // frame pixel, whatever the mask holds.
      cell = mask.at<uint8_t>(r, c) == 1 ? Blend(cell, region, alpha) : region;
    }
  }
  return 0;
}

// A reshaped cell reads other cells of templateImage, so writing in place would feed changed cells
// back in. This copies pixels, and the two images keep separate buffers.
void FinishReshape() { trackerImages.templateWork.copyTo(trackerImages.templateImage); }

}  // namespace

int StartTemplate(int frameWidth, int frameHeight) {
  TrackerImages& t = trackerImages;
  const int side = BufferSide();
  t.previousFrame = cv::Mat::zeros(frameHeight, frameWidth, CV_8UC3);
  t.currentFrame = cv::Mat::zeros(frameHeight, frameWidth, CV_8UC3);
  t.pastedFrame = cv::Mat::zeros(frameHeight, frameWidth, CV_8UC3);
  t.acquisitionMask = cv::Mat::zeros(frameHeight, frameWidth, CV_8UC1);
  t.templateImage = cv::Mat::zeros(side, side, CV_32FC3);
  t.templateWork = cv::Mat::zeros(side, side, CV_32FC3);
  t.templateMask = cv::Mat::zeros(side, side, CV_8UC1);
  // Needs the mask allocated above, because it loops over the mask's own rows and columns.
  ComputeBlendMask();
  ResetRotationHistory();
  // Starting the template is (re)starting the tracker: the notice goes out with it, whoever starts it.
  std::lock_guard lock(reportLock);
  // The lock is held until the return, so a reader that takes reportLock sees the three fields
  // change together.
  targetTrack.published.restartCode = 0;
  targetTrack.published.restartValue = 0;
  targetTrack.published.restartPending = true;
  return 0;
}

void StopTemplate() {
  TrackerImages& t = trackerImages;
  t.previousFrame.release();
  t.currentFrame.release();
  t.pastedFrame.release();
  t.templateWork.release();
  t.templateMask.release();
  t.templateImage.release();
  DisableRotationHistory();
}

void ComputeBlendMask() {
  cv::Mat& mask = trackerImages.templateMask;
  const double uh = parameters.update_height, uw = parameters.update_width, wh = parameters.window_height;
  // A window height of 42 gives 882, a radius of about 29.7. In a 60-pixel area centred on 29.5
  // the disc just reaches the middle of each side.
  const double limit = 2 * (wh / 2) * (wh / 2);
  // Covers the whole buffer, not just the update area, so that a smaller disc leaves no ones
  // behind from a larger one.
  for (int i = 0; i < mask.rows; ++i) {
    for (int j = 0; j < mask.cols; ++j) {
      const double dj = j - (uh - 1) / 2, di = i - (uw - 1) / 2;
      mask.at<uint8_t>(i, j) = dj * dj + di * di < limit ? 1 : 0;
    }
  }
}

int CaptureTemplate(const cv::Mat& frame, int row, int col, double alpha) {
  return CaptureInto(trackerImages.templateImage, frame, row, col, alpha);
}

void PasteTemplate(int row, int col) {
  TrackerImages& t = trackerImages;
  // Copied before any check, so that a skipped paste still leaves the search the plain previous
  // frame.
  t.previousFrame.copyTo(t.pastedFrame);
  if (t.templateImage.empty()) return;
  const Geometry g = CurrentGeometry();
  const int size = g.uw - 1;
  int top = 0, left = 0;
  PasteOrigin(row, col, g, top, left);
  constexpr int kMargin = 5;
  // For an area of 60 and 480 rows, the target row must lie in 35 to 446. The check also keeps the
  // rectangle below inside the picture.
  if (size <= 0 || top < kMargin || left < kMargin || top + size > t.pastedFrame.rows - kMargin ||
      left + size > t.pastedFrame.cols - kMargin)
    return;
  // Source and destination agree in size and channels, so convertTo writes straight into
  // pastedFrame, rounding and limiting values to 0..255.
  t.templateImage(cv::Rect(1, 1, size, size)).convertTo(t.pastedFrame(cv::Rect(left, top, size, size)), CV_8U);
}

void RotateTemplate(double angle) {
  TrackerImages& t = trackerImages;
  if (t.templateImage.empty()) return;
  const int uh = static_cast<int>(parameters.update_height), uw = static_cast<int>(parameters.update_width);
  const double cr = (uw - 1) / 2.0, cc = (uh - 1) / 2.0;
  const double cs = std::cos(angle), sn = std::sin(angle);
  auto cell = [&](int r, int c) { return t.templateImage.at<cv::Vec3f>(r, c); };
  for (int i = uw - 1; i >= 0; --i) {
    for (int j = uh - 1; j >= 0; --j) {
      // Cells outside the disc keep their place; only the disc turns.
      if (t.templateMask.at<uint8_t>(i, j) == 0) {
        t.templateWork.at<cv::Vec3f>(i, j) = cell(i, j);
        continue;
      }
      // Works backwards, from each destination cell to the point it comes from, so no holes
      // appear. In a 60-pixel area a quarter turn makes cell (10, 30) read about (30, 49).
      const double sr = cr + cs * (i - cr) + sn * (j - cc);
      const double sc = cc - sn * (i - cr) + cs * (j - cc);
      int rowFloor = static_cast<int>(std::floor(sr)), rowCeil = static_cast<int>(std::ceil(sr));
      int colFloor = static_cast<int>(std::floor(sc)), colCeil = static_cast<int>(std::ceil(sc));
      const double rowFrac = sr - rowFloor, colFrac = sc - colFloor;
      // A point just outside takes its inside neighbour: -0.3 has floor -1 and ceiling 0, and both
      // become 0. The ceiling is corrected first because the floor then copies it.
      if (colCeil < 0) colCeil = 0;
      if (colFloor < 0) colFloor = colCeil;
      if (rowFloor < 0) rowFloor = rowCeil;
      if (colCeil >= uh) colCeil = colFloor;
      if (rowCeil >= uw) rowCeil = rowFloor;
      // A disc wider than the update area (windows higher than wide) can
      // still point outside it; keep every sample inside.
      rowFloor = std::clamp(rowFloor, 0, uw - 1);
      rowCeil = std::clamp(rowCeil, 0, uw - 1);
      colFloor = std::clamp(colFloor, 0, uh - 1);
      colCeil = std::clamp(colCeil, 0, uh - 1);
      cv::Vec3f atFloor = cell(rowFloor, colFloor), atCeil = cell(rowFloor, colCeil);
      // Equal rows mean a whole coordinate or an edge, where rowFloor + 1 could lie outside the
      // area.
      if (rowFloor != rowCeil) {
        atFloor = Blend(atFloor, cell(rowFloor + 1, colFloor), rowFrac);
        atCeil = Blend(atCeil, cell(rowFloor + 1, colCeil), rowFrac);
      }
      t.templateWork.at<cv::Vec3f>(i, j) = Blend(atFloor, atCeil, colFrac);
    }
  }
  FinishReshape();
}

void ResizeTemplate(unsigned newWidth, unsigned newHeight, int row, int col) {
  TrackerImages& t = trackerImages;
  // Read before the parameters change; the old sizes are needed to re-centre the old content.
  const Geometry old = CurrentGeometry();
  parameters.window_width = newWidth;
  parameters.window_height = newHeight;
  parameters.update_height = UpdateSizeForWindow(newHeight);
  parameters.update_width = UpdateSizeForWindow(newWidth);
  if (t.templateImage.empty()) return;
  const Geometry g = CurrentGeometry();
  // Lays down frame pixels for the loop to cover with old content. The mask still has the old size
  // here, which does not matter at alpha 1.
  CaptureInto(t.templateWork, t.currentFrame, row, col, 1.0);
  // The old content is moved, not stretched. Growing from 30 to 60 shifts by 15, so cells 16 to 45
  // take old cells 1 to 30 and the rim keeps the frame. Odd differences give half-pixel shifts,
  // hence the bilinear sampling.
  const double shiftRows = (g.uh - old.uh) / 2.0, shiftCols = (g.uw - old.uw) / 2.0;
  for (int r = 1; r <= g.uh; ++r) {
    for (int c = 1; c <= g.uw; ++c) {
      const double y = r - shiftRows, x = c - shiftCols;
      if (y >= 1 && y <= old.uh && x >= 1 && x <= old.uw)
        t.templateWork.at<cv::Vec3f>(r, c) = Bilinear<cv::Vec3f>(t.templateImage, y, x, old.uh, old.uw);
    }
  }
  ComputeBlendMask();
  FinishReshape();
}

void RescaleTemplate(double ratio) {
  TrackerImages& t = trackerImages;
  if (t.templateImage.empty()) return;
  const Geometry g = CurrentGeometry();
  // Cells run from 1, so an area of 60 is centred on 30.5.
  const double centreRow = (g.uh + 1) / 2.0, centreCol = (g.uw + 1) / 2.0;
  const cv::Mat& frame = t.currentFrame;
  const int row = parameters.tracking_row, col = parameters.tracking_col;
  int r0 = 0, c0 = 0;
  if (UpdateAreaInside(frame, row, col, g) && RegionOrigin(frame, row, col, g, r0, c0)) {
    for (int r = g.uh; r >= 1; --r) {
      for (int c = g.uw; c >= 1; --c) {
        const double y = r0 + centreRow + (r - centreRow) * ratio, x = c0 + centreCol + (c - centreCol) * ratio;
        const bool inside = y >= 0 && y <= frame.rows - 1 && x >= 0 && x <= frame.cols - 1;
        t.templateWork.at<cv::Vec3f>(r, c) =
            inside ? Bilinear<cv::Vec3b>(frame, y, x, frame.rows - 1, frame.cols - 1) : cv::Vec3f(128, 128, 128);
      }
    }
  }
  for (int r = 1; r <= g.uh; ++r) {
    for (int c = 1; c <= g.uw; ++c) {
      // A ratio of 0.5 magnifies: cell 60 reads 45.25, and all cells find old content. At ratio 2
      // only cells 16 to 45 do, and the others keep what the first pass wrote.
      const double y = centreRow + (r - centreRow) * ratio, x = centreCol + (c - centreCol) * ratio;
      if (y >= 1 && y <= g.uh && x >= 1 && x <= g.uw)
        t.templateWork.at<cv::Vec3f>(r, c) = Bilinear<cv::Vec3f>(t.templateImage, y, x, g.uh, g.uw);
    }
  }
  FinishReshape();
}

int NudgeTemplate(int dr, int dc) {
  TrackerImages& t = trackerImages;
  if (targetTrack.state != kTracking || t.templateImage.empty() || t.currentFrame.empty()) return -1;
  const Geometry g = CurrentGeometry();
  // Widened before adding, so that a large step cannot overflow.
  const int64_t row = static_cast<int64_t>(parameters.tracking_row) + dr;
  const int64_t col = static_cast<int64_t>(parameters.tracking_col) + dc;
  const cv::Mat& frame = t.currentFrame;
  // Stricter than UpdateAreaInside at the top and left: with a margin of 9, column 9 is refused
  // and 10 accepted.
  if (col + g.uh - g.mw >= frame.cols || row + g.uw - g.mh >= frame.rows || col - g.mw <= 0 || row - g.mh <= 0)
    return -1;
  int r0 = 0, c0 = 0;
  if (!RegionOrigin(frame, static_cast<int>(row), static_cast<int>(col), g, r0, c0)) return -1;
  // The position moves only after the last check that can fail.
  parameters.tracking_row = static_cast<int>(row);
  parameters.tracking_col = static_cast<int>(col);
  for (int r = 1; r <= g.uh; ++r)
    for (int c = 1; c <= g.uw; ++c) t.templateWork.at<cv::Vec3f>(r, c) = cv::Vec3f(frame.at<cv::Vec3b>(r0 + r, c0 + c));
  for (int r = 1; r <= g.uh; ++r) {
    for (int c = 1; c <= g.uw; ++c) {
      // The content slides against the move. With dr = 3 and 60 rows, rows 1 to 57 take old rows 4
      // to 60, and rows 58 to 60 keep the frame.
      const int sr = r + dr, sc = c + dc;
      if (sr >= 1 && sr <= g.uh && sc >= 1 && sc <= g.uw)
        t.templateWork.at<cv::Vec3f>(r, c) = t.templateImage.at<cv::Vec3f>(sr, sc);
    }
  }
  FinishReshape();
  return 0;
}

namespace {
std::mutex snapshotLock;
cv::Mat templateSnapshot;
}  // namespace

void PublishTemplateSnapshot(const cv::Mat& image) {
  cv::Mat copy;
  // Converted before the lock is taken, so readers wait only for the handover. An image without
  // three channels publishes an empty snapshot.
  if (image.channels() == 3) image.convertTo(copy, CV_8UC3);
  std::lock_guard lock(snapshotLock);
  templateSnapshot = std::move(copy);
}

cv::Mat TemplateSnapshot() {
  std::lock_guard lock(snapshotLock);
  // The returned header shares its pixels with the stored one. Publishing swaps in a new buffer
  // instead of overwriting, so a reader's picture stays unchanged; readers must not write to it.
  return templateSnapshot;
}
