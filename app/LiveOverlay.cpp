/*
 * Collects the overlay's inputs from separate atomic loads, adding the drawn offset to the target
 * position and to two of the three markers.
 */
#include "app/LiveOverlay.h"

#include "head/TargetTrack.h"
#include "settings/ParameterSet.h"

namespace {

SurfacePoint MarkerPoint(const Marker& marker, SurfacePoint shift) {
  return {marker.col.load() + shift.x, marker.row.load() + shift.y};
}

}  // namespace

OverlayInputs LiveOverlayInputs() {
  const unsigned wh = parameters.window_height.load(), ww = parameters.window_width.load();
  // The overlay centres the window on the point it is given.
  const SurfacePoint shift{targetTrack.drawnOffset.col.load(), targetTrack.drawnOffset.row.load()};
  // Filled by position: row comes before column and height before width, while a SurfacePoint
  // takes the column first, as x.
  return {targetTrack.state.load(),
          parameters.tracking_row.load() + shift.y,
          parameters.tracking_col.load() + shift.x,
          wh,
          ww,
          MarkerPoint(targetTrack.centreMarker, {}),
          MarkerPoint(targetTrack.compensatedMarker, shift),
          MarkerPoint(targetTrack.predictedMarker, shift)};
}
