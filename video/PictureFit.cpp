#include "video/PictureFit.h"

#include <algorithm>
#include <cstdint>

namespace {

// A centred picture starts at half the spare room; a picture that does not fit starts at 0.
int Centre(int surface, int picture) { return surface > picture ? (surface - picture) / 2 : 0; }

// The frame index under the centre of drawn pixel `offset` of a run of `drawn`
// pixels showing `count` frame pixels: floor((offset + 1/2) * count / drawn),
// in integers so that every size maps exactly.
int FrameIndex(int offset, int drawn, int count) {
  return static_cast<int>((2 * static_cast<int64_t>(offset) + 1) * count / (2 * static_cast<int64_t>(drawn)));
}

}  // namespace

PictureFit FitPicture(FitMode mode, int surfaceWidth, int surfaceHeight, int cols, int rows) {
  PictureFit fit{0, 0, cols, rows, cols, rows};
  if (cols <= 0 || rows <= 0 || surfaceWidth <= 0 || surfaceHeight <= 0) return {0, 0, 0, 0, cols, rows};
  if (mode == FitMode::kFit) {
    // Width-bound when surfaceWidth / cols <= surfaceHeight / rows, compared in integers.
    if (static_cast<int64_t>(surfaceWidth) * rows <= static_cast<int64_t>(surfaceHeight) * cols) {
      fit.width = surfaceWidth;
      fit.height = std::max(1, static_cast<int>((static_cast<int64_t>(surfaceWidth) * rows + cols / 2) / cols));
    } else {
      fit.height = surfaceHeight;
      fit.width = std::max(1, static_cast<int>((static_cast<int64_t>(surfaceHeight) * cols + rows / 2) / rows));
    }
  }
  fit.x = Centre(surfaceWidth, fit.width);
  fit.y = Centre(surfaceHeight, fit.height);
  return fit;
}

std::optional<FramePixel> SurfaceToFrame(const PictureFit& fit, int x, int y) {
  const int dx = x - fit.x, dy = y - fit.y;
  if (dx < 0 || dy < 0 || dx >= fit.width || dy >= fit.height) return std::nullopt;
  return FramePixel{FrameIndex(dx, fit.width, fit.cols), FrameIndex(dy, fit.height, fit.rows)};
}

FramePixel SurfaceToFrameClamped(const PictureFit& fit, int x, int y) {
  if (fit.width <= 0 || fit.height <= 0) return {};
  return *SurfaceToFrame(fit, std::clamp(x, fit.x, fit.x + fit.width - 1),
                         std::clamp(y, fit.y, fit.y + fit.height - 1));
}
