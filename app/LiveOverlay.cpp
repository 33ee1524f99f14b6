#include "app/LiveOverlay.h"

#include "head/TargetTrack.h"
#include "settings/ParameterSet.h"

namespace {

SurfacePoint MarkerPoint(const Marker& marker) { return {marker.col.load(), marker.row.load()}; }

}  // namespace

OverlayInputs LiveOverlayInputs() {
  const unsigned wh = parameters.window_height.load(), ww = parameters.window_width.load();
  // Every mode's target point is the centre the overlay draws the window about.
  return {targetTrack.state.load(),
          parameters.tracking_row.load(),
          parameters.tracking_col.load(),
          wh,
          ww,
          MarkerPoint(targetTrack.centreMarker),
          MarkerPoint(targetTrack.compensatedMarker),
          MarkerPoint(targetTrack.predictedMarker)};
}
