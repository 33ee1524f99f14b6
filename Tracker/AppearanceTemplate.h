#pragma once
// The tracker's images and the appearance template: a floating-point picture
// of the target's surroundings, blended with every good frame and pasted into
// the previous frame before each search.
//
// Geometry (ParameterSet, pixels): window wh x ww, update area uh x uw,
// margins mh = (uh - wh) >> 1 and mw = (uw - ww) >> 1. Capture and paste
// address the template's cells from 1 (rows 1..uh, columns 1..uw); rotation
// and the blend mask from 0 (rows 0..uw-1, columns 0..uh-1). For square
// windows the two roles coincide.
//
// Template cell (r, c) holds frame pixel (r0 + r, c0 + c) with the region
// origin (row - uh/2 - 1, col - uw/2 - 2) for a target at (row, col), moved
// inside the frame near the border; the paste writes cell (r, c) back at the
// same place, so the pasted appearance is centred on the target point. The
// buffers are square and one cell larger than the largest update size, so
// that an update area of 60 (a 42-pixel window) fits.

#include <opencv2/core/mat.hpp>

struct TrackerImages {
  cv::Mat currentFrame;     // this frame's grey image in three channels, 8-bit
  cv::Mat previousFrame;    // copy of currentFrame from the end of the last step
  cv::Mat pastedFrame;      // previousFrame with the template pasted in
  cv::Mat acquisitionMask;  // 8-bit, one channel, frame size
  cv::Mat templateImage;    // the template, 32-bit float, three channels
  cv::Mat templateWork;     // scratch of the template's size
  cv::Mat templateMask;     // blend mask, 8-bit, 0 or 1
};

// Owned by the tracking thread: another thread must not read these headers
// while the thread runs (cv::Mat assignment is not atomic).
extern TrackerImages trackerImages;

// (Re)initialises the tracker for a frame size: every image zero, the blend
// mask, the head-rotation history reset, and a restart notice published
// under reportLock. Always 0.
int StartTemplate(int frameWidth, int frameHeight);
// Releases the images and disables the head-rotation history.
void StopTemplate();

// Recomputes the blend mask for the current window and update sizes: a disc
// of radius wh / sqrt(2) around the update area's centre.
void ComputeBlendMask();

// Blends the frame around (row, col) into the template with weight alpha in
// the blend mask (the rest takes the frame). -1, nothing changed, when the
// template does not exist or the update area is not inside the frame.
int CaptureTemplate(const cv::Mat& frame, int row, int col, double alpha);
// pastedFrame = previousFrame with the template's update part written at the
// position, unless that block would come within 5 pixels of the border.
void PasteTemplate(int row, int col);
// Rotates the masked part of the update area about its centre (radians).
void RotateTemplate(double angle);
// New window size (and update sizes from it); the template is retaken from
// the current frame about the target at (row, col) and the old content
// re-centred into it.
void ResizeTemplate(unsigned newWidth, unsigned newHeight, int row, int col);
// Scales the template about the update area's centre by ratio (old focal
// length / new focal length); the frame fills what the old template lacks.
void RescaleTemplate(double ratio);
// While tracking: moves the target position by (dr, dc) and the template with
// it. -1, nothing changed, when not tracking or the new update area would
// touch or cross the frame border.
int NudgeTemplate(int dr, int dc);

// The display's view of the template: an 8-bit copy that the tracking thread
// takes after each frame, so other threads never touch the live buffers.
// image: a template of the frame's three channels, 8-bit or float.
void PublishTemplateSnapshot(const cv::Mat& image);
// The last copy (empty before the first frame); safe from any thread.
cv::Mat TemplateSnapshot();
