#include "settings/ParameterSet.h"

#include <cmath>

#include "platform/StartDirectory.h"

ParameterSet parameters;

uint32_t UpdateSizeForWindow(uint32_t window) {
  return 2 * static_cast<uint32_t>(std::ceil(std::sqrt(2.0) * window / 2.0));
}

void ResetParameters() {
  ParameterSet& p = parameters;
  p.tracking_row = 20;
  p.tracking_col = 20;
  p.window_height = 20;
  p.window_width = 20;
  p.update_height = UpdateSizeForWindow(p.window_height);
  p.update_width = UpdateSizeForWindow(p.window_width);
  p.window_max_height = 60;
  p.window_max_width = 60;
  p.window_min_height = 10;
  p.window_min_width = 10;
  p.search_height = 20;
  p.search_width = 20;
  p.err_trash = 1000.0;
  p.dyn_trash_mul = 3.0;
  p.dyn_trash_min = 50.0;
  p.dyn_trash_lost_inc = 2.0;
  p.lost_timeout = 3000;
  p.stop_after_lost = 1;
  p.predict_type = 1;
  p.predict_length = 5;
  p.predict_active_skip = 0;
  p.predict_lost_skip = 2;
  p.max_energy = 2500;
  p.tracker_mode = 0;
  p.alpha = 0.1;
  p.CAN_device = 1;
  p.CAN_port = -1;
  p.CAN_interface.clear();
  p.output_rect_line_width = 2;
  p.last_selected_file.clear();
  p.auto_start = 0;
  p.video_device = -1;
  p.detection_scale = 1;
  p.image_flip = 0;
  p.draw_res = 0;
  p.data_path.clear();
  for (CameraOptics& camera : p.camera) camera = CameraOptics{};
}

std::string ParameterFilePath() { return StartDirectory() + "/Ini_parameters.par"; }

double FocalLengthAtZoom(int camera, int zoom) {
  if (camera != 0 && camera != 1) return 0;
  const double* Z = parameters.camera[camera].rel_zoom;
  const double* F = parameters.camera[camera].focal_lng;
  const double z = zoom;
  bool found = false;
  double t = 0, flo = 0, fhi = 0;
  if (z < Z[0]) {
    t = (z - Z[0]) / (Z[1] - Z[0]);
    flo = F[0], fhi = F[1], found = true;
  }
  if (z > Z[4]) {
    t = (z - Z[3]) / (Z[4] - Z[3]);
    flo = F[3], fhi = F[4], found = true;
  }
  // A later segment overrides an earlier one: an inner point uses the segment above it.
  for (int k = 0; k < 4; ++k) {
    if (Z[k] <= z && z <= Z[k + 1]) {
      t = (z - Z[k]) / (Z[k + 1] - Z[k]);
      flo = F[k], fhi = F[k + 1], found = true;
    }
  }
  if (!found) return 0;
  return (1 - t) * flo + t * fhi;
}
