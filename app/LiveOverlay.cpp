#include "app/LiveOverlay.h"

#include "head/TargetTrack.h"
#include "settings/ParameterSet.h"

namespace {

SurfacePoint MarkerPoint(const Marker& marker) { return {marker.col.load(), marker.row.load()}; }

}  // namespace

OverlayInputs LiveOverlayInputs() {
  return {targetTrack.state.load(),
          parameters.tracking_row.load(),
          parameters.tracking_col.load(),
          parameters.window_height.load(),
          parameters.window_width.load(),
          MarkerPoint(targetTrack.centreMarker),
          MarkerPoint(targetTrack.compensatedMarker),
          MarkerPoint(targetTrack.predictedMarker)};
}
