#pragma once
// All tunable values of the tracker, one process-wide record. Reset to the
// built-in defaults and filled from Ini_parameters.par once at start-up,
// before any worker thread exists; afterwards every thread reads it without a
// lock. The tracking thread alone rewrites the target position and the window
// and update sizes, so those are atomics: a reader may see two frames' values
// together, but never a torn one.
//
// The parameter file, one "key = value" per line, "#" starts a comment,
// camera keys take an index in brackets:
//
//   # Tracker parameter file
//     window_height = 20
//     alpha = 0.1
//     CAN_device = Kvaser
//     CAN_interface = slcan:/dev/pts/3
//     data_path = frames/%04d.png
//   &_camera = 0
//     cam_rel_zoom[0] = 0x100
//     cam_focal_lng[0] = 12.5

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Displacements the motion prediction keeps: predict_length and
// predict_active_skip reach back no further.
constexpr int kDisplacementSlots = 32;

struct CameraOptics {
  int32_t orientation = 1;
  double focal_lng[5] = {1.0, 1.0, 1.0, 1.0, 1.0};
  double rel_zoom[5] = {256.0, 256.0, 256.0, 256.0, 256.0};
};

struct ParameterSet {
  std::atomic<int32_t> tracking_row{0};
  std::atomic<int32_t> tracking_col{0};
  std::atomic<uint32_t> window_height{0};
  std::atomic<uint32_t> window_width{0};
  std::atomic<uint32_t> update_height{0};
  std::atomic<uint32_t> update_width{0};
  // Fixed limits of the tracking window; the file has no keys for them.
  uint32_t window_max_height = 60;
  uint32_t window_max_width = 60;
  uint32_t window_min_height = 10;
  uint32_t window_min_width = 10;
  int32_t search_height = 0;
  int32_t search_width = 0;
  double err_trash = 0;
  double dyn_trash_mul = 0;
  double dyn_trash_min = 0;
  double dyn_trash_lost_inc = 0;
  int32_t lost_timeout = 0;
  int32_t stop_after_lost = 0;
  int32_t predict_type = 0;
  int32_t predict_length = 0;
  int32_t predict_active_skip = 0;
  int32_t predict_lost_skip = 0;
  // 1: the head's rotation records turn the prediction; 0: they are ignored
  // (for a head that sends none, or sends them in another convention).
  int32_t rotation_compensation = 0;
  int32_t max_energy = 0;
  // 0 the exact tracker, 1 the robust one (Tracker/RobustTracker.h), 2 the learned one (Tracker/LearnedMode.h)
  int32_t tracker_mode = 0;
  // 1: the learned mode runs its network as published (every box taken, no
  // loss, no search of the whole frame), the reference its figures are held to.
  int32_t learned_reference = 0;
  // The folder of the learned mode's network; empty: the package's, else the source tree's.
  std::string model_folder;
  // 1: every frame's confidence goes on the bus too (MSG_TARGET_CONFIDENCE); 0 keeps the bus as it was.
  int32_t report_confidence = 0;
  double alpha = 0;
  int32_t CAN_device = 0;
  int32_t CAN_port = 0;
  int32_t CAN_speed = 0;      // no built-in default: stays 0 unless the file sets it
  std::string CAN_interface;  // CAN endpoint, e.g. "can0" or "slcan:/dev/ttyACM0"
  uint32_t output_rect_line_width = 0;
  std::string last_selected_file;
  int32_t auto_start = 0;
  int32_t video_device = 0;
  int32_t detection_scale = 0;
  int32_t image_flip = 0;
  int32_t draw_res = 0;
  std::string data_path;
  // The sensor the frame covers (mm): a pixel spans sensor_width_mm / W sideways and
  // sensor_height_mm / H up and down. 32 x 24 unless the file says otherwise.
  double sensor_width_mm = 32;
  double sensor_height_mm = 24;
  // Pause after each captured frame (ms; video/FramePacing.h): 100, about ten frames a
  // second; 0 every frame, a live source at its own rate, a recording at its stated one.
  int32_t capture_interval_ms = 100;
  CameraOptics camera[2];
};

extern ParameterSet parameters;

// update = 2 * ceil(sqrt(2) * window / 2): the update area around a window.
uint32_t UpdateSizeForWindow(uint32_t window);

// Every key with a default back to it (settings/ParameterReset.cpp, beside the key table).
void ResetParameters();
// Overwrites only the fields whose keys appear; always returns 0. What it
// finds wrong (no such file, not a regular file, no key, a value outside its
// range, a line too long) goes into problems, one line each naming the path.
int LoadParameters(const std::string& path, std::vector<std::string>* problems = nullptr);
// Writes the current values in the parameter file's layout; 0, or -1 when the
// file cannot be written.
int SaveParameters(const std::string& path);
// <start directory>/Ini_parameters.par
std::string ParameterFilePath();
// The range of cam_focal_lng (mm), the focal lengths a lens can have: 0 or
// less turns pixel offsets into infinite or reversed angles, a tiny one into
// thousands of degrees.
inline constexpr double kFocalLengthMin = 0.1;
inline constexpr double kFocalLengthMax = 10000;
// Focal length of camera 0 or 1 at a reported zoom position, interpolated in
// its table and kept within the key's range; 0 for any other camera. A zoom
// outside the table gets the focal length of the table's nearer end, and
// sets *clamped.
double FocalLengthAtZoom(int camera, int zoom, bool* clamped = nullptr);
