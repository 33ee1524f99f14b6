#pragma once
// Where a frame of cols x rows pixels lies on a surface, and which frame pixel
// a surface point shows. Fitted, the frame fills the surface as far as its
// aspect ratio allows and is centred in the spare room; at native size it is
// drawn 1:1, centred when it is smaller than the surface, else from the
// top-left corner and clipped.
//
// Example: a 704 x 576 frame fitted into a 1000 x 1000 surface covers
// x 0..999, y 91..908 (1000 x 818); the surface point (500, 500) shows frame
// pixel (352, 288).

#include <optional>

struct FramePixel {
  int col = 0;
  int row = 0;
  bool operator==(const FramePixel&) const = default;
};

// A rectangle of frame pixels, both corners inside it.
struct FrameArea {
  FramePixel topLeft;
  FramePixel bottomRight;
  bool operator==(const FrameArea&) const = default;
};

// The frame's place on the surface: its top-left corner and drawn size.
struct PictureFit {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int cols = 0;
  int rows = 0;
  bool operator==(const PictureFit&) const = default;
};

enum class FitMode { kFit, kNative };

PictureFit FitPicture(FitMode mode, int surfaceWidth, int surfaceHeight, int cols, int rows);

// The frame pixel a surface pixel shows (the one under its centre), or
// nothing when the point lies outside the drawn frame.
std::optional<FramePixel> SurfaceToFrame(const PictureFit& fit, int x, int y);
// The same, with a point outside the frame moved onto its nearest edge pixel.
FramePixel SurfaceToFrameClamped(const PictureFit& fit, int x, int y);
