#pragma once
// What the operator sees of each frame: the frame number written into the
// picture, the picture centred in the video surface, the tracking window
// coloured by the tracking state and three 4 x 4 tracker markers. Pure
// geometry in surface coordinates (x right, y down), so any drawing back end
// can trace the same polylines.
//
// Example: a 704 x 576 picture in a 1280 x 1000 surface lies at (288, 212);
// col 100, row 50 and a 20 x 20 window at picture offsets (0, 0), drawn
// offset (0, 0), give the rectangle (90, 39) (90, 59) (110, 59) (110, 39) (90, 39).

#include <array>
#include <cstdint>
#include <opencv2/core/mat.hpp>
#include <string>

#include "video/PublishedTrack.h"

struct SurfacePoint {
  int x = 0;
  int y = 0;
  bool operator==(const SurfacePoint&) const = default;
};

struct OverlayColour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const OverlayColour&) const = default;
};

// A closed outline: the first point repeated at the end.
using Outline = std::array<SurfacePoint, 5>;

struct OverlayPolyline {
  Outline points;
  OverlayColour colour;
};

constexpr int kOverlayPenWidth = 2;

// The tracker's values one frame is drawn with (read live, without locks):
// its state, target position (the centre of the window drawn, in every
// tracking mode) and window, and its markers.
struct OverlayInputs {
  PublishedTrack track;
  SurfacePoint centreMarker;  // x = column, y = row
  SurfacePoint compensatedMarker;
  SurfacePoint predictedMarker;
};

struct FrameOverlay {
  SurfacePoint pictureOrigin;               // where the picture's top-left pixel goes
  std::array<OverlayPolyline, 4> outlines;  // tracking window, then the three markers
};

// Yellow idle, green acquiring or tracking, magenta lost, red otherwise.
OverlayColour TrackingColour(int state);

FrameOverlay ComposeOverlay(int surfaceWidth, int surfaceHeight, int pictureCols, int pictureRows,
                            const OverlayInputs& inputs);

// Writes "NoP: <frameText>" in red into the picture (8-bit, blue-green-red).
void DrawFrameLabel(cv::Mat& picture, const std::string& frameText);
// Copies the tracker's appearance template (8-bit, three channels) into the
// picture's top-left corner, clipped to the picture, so the operator sees what
// the tracker holds. An empty template draws nothing.
void DrawTemplateCorner(cv::Mat& picture, const cv::Mat& templateImage);
