#include "head/LiveOverlay.h"

#include "head/TargetTrack.h"
#include "settings/ParameterSet.h"

namespace {

SurfacePoint MarkerPoint(const Marker& marker) { return {marker.col.load(), marker.row.load()}; }

}  // namespace

OverlayInputs LiveOverlayInputs() {
  OverlayInputs in;
  in.track.state = targetTrack.state.load();
  in.track.row = parameters.tracking_row.load();
  in.track.col = parameters.tracking_col.load();
  in.track.windowHeight = parameters.window_height.load();
  in.track.windowWidth = parameters.window_width.load();
  in.centreMarker = MarkerPoint(targetTrack.centreMarker);
  in.compensatedMarker = MarkerPoint(targetTrack.compensatedMarker);
  in.predictedMarker = MarkerPoint(targetTrack.predictedMarker);
  return in;
}
