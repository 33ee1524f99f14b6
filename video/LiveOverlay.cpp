#include "video/LiveOverlay.h"

#include "Tracker/TargetTrack.h"
#include "settings/ParameterSet.h"

namespace {

SurfacePoint MarkerPoint(const Marker& marker, SurfacePoint shift) {
  return {marker.col.load() + shift.x, marker.row.load() + shift.y};
}

}  // namespace

OverlayInputs LiveOverlayInputs() {
  const unsigned wh = parameters.window_height.load(), ww = parameters.window_width.load();
  // The overlay centres the window on the tracking point; the robust mode's
  // points are its window's top-left corner.
  const SurfacePoint shift =
      parameters.tracker_mode == 1 ? SurfacePoint{static_cast<int>(ww / 2), static_cast<int>(wh / 2)} : SurfacePoint{};
  return {targetTrack.state.load(),
          parameters.tracking_row.load() + shift.y,
          parameters.tracking_col.load() + shift.x,
          wh,
          ww,
          MarkerPoint(targetTrack.centreMarker, {}),
          MarkerPoint(targetTrack.compensatedMarker, shift),
          MarkerPoint(targetTrack.predictedMarker, shift)};
}
