#include "settings/ParameterKeys.h"

#include <charconv>
#include <limits>
#include <sstream>

namespace {

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kUint32Max = std::numeric_limits<uint32_t>::max();
// The track report carries half the window in one byte.
constexpr int64_t kWindowMax = 510;
constexpr int64_t kUpdateMax = 1024;
constexpr int64_t kSearchMax = 1024;
// The file's own limit for a value read in tenths (its tenfold fits 32 signed bits).
constexpr double kTenthsMax = kInt32Max / 10.0;

using P = ParameterSet;
using K = ValueKind;

const ParameterKey kKeys[] = {
    {"tracking_row", &P::tracking_row, K::Integer, true, 20, kInt32Min, kInt32Max},
    {"tracking_col", &P::tracking_col, K::Integer, true, 20, kInt32Min, kInt32Max},
    {"window_height", &P::window_height, K::Integer, true, 20, 2, kWindowMax},
    {"window_width", &P::window_width, K::Integer, true, 20, 2, kWindowMax},
    {"update_height", &P::update_height, K::Integer, false, 0, 2, kUpdateMax},
    {"update_width", &P::update_width, K::Integer, false, 0, 2, kUpdateMax},
    {"search_height", &P::search_height, K::Integer, true, 20, 1, kSearchMax},
    {"search_width", &P::search_width, K::Integer, true, 20, 1, kSearchMax},
    // A search error above the threshold is a loss: at 0 or below every frame is one.
    {"err_trash", &P::err_trash, K::Tenths, true, 1000.0, 0.1, kTenthsMax},
    // The dynamic threshold is this many times the mean accepted error: below 1 it
    // sits under the errors it was taken from, and below 0 every frame is a loss.
    {"dyn_trash_mul", &P::dyn_trash_mul, K::Tenths, true, 3.0, 1, kTenthsMax},
    {"dyn_trash_min", &P::dyn_trash_min, K::Tenths, true, 50.0, 0, kTenthsMax},
    {"dyn_trash_lost_inc", &P::dyn_trash_lost_inc, K::Tenths, true, 2.0, 0, kTenthsMax},
    {"lost_timeout", &P::lost_timeout, K::Integer, true, 3000, 0, kInt32Max},
    {"stop_after_lost", &P::stop_after_lost, K::Integer, true, 1, kInt32Min, kInt32Max},
    {"predict_type", &P::predict_type, K::Integer, true, 1, kInt32Min, kInt32Max},
    {"predict_length", &P::predict_length, K::Integer, true, 5, kInt32Min, kInt32Max},
    {"predict_active_skip", &P::predict_active_skip, K::Integer, true, 0, kInt32Min, kInt32Max},
    {"predict_lost_skip", &P::predict_lost_skip, K::Integer, true, 2, kInt32Min, kInt32Max},
    {"rotation_compensation", &P::rotation_compensation, K::Integer, true, 1, 0, 1},
    {"max_energy", &P::max_energy, K::Integer, true, 2500, kInt32Min, kInt32Max},
    {"tracker_mode", &P::tracker_mode, K::Integer, true, 0, 0, 2},
    {"learned_reference", &P::learned_reference, K::Integer, true, 0, 0, 1},
    {"model_folder", &P::model_folder, K::Text, true, 0, 0, 0},
    {"report_confidence", &P::report_confidence, K::Integer, true, 0, 0, 1},
    // The template's update weight: a blend of the old template and the new frame.
    {"alpha", &P::alpha, K::Thousandths, true, 0.1, 0, 1},
    {"CAN_device", &P::CAN_device, K::Device, true, 1, 1, 2},
    {"CAN_port", &P::CAN_port, K::Integer, true, -1, kInt32Min, kInt32Max},
    {"CAN_speed", &P::CAN_speed, K::Integer, false, 0, kInt32Min, kInt32Max},
    {"CAN_interface", &P::CAN_interface, K::Text, true, 0, 0, 0},
    {"output_rect_line_width", &P::output_rect_line_width, K::Integer, true, 2, 0, kUint32Max},
    {"last_selected_file", &P::last_selected_file, K::Text, true, 0, 0, 0},
    {"auto_start", &P::auto_start, K::Integer, true, 0, kInt32Min, kInt32Max},
    {"video_device", &P::video_device, K::Integer, true, -1, kInt32Min, kInt32Max},
    {"detection_scale", &P::detection_scale, K::Integer, true, 1, kInt32Min, kInt32Max},
    {"image_flip", &P::image_flip, K::Integer, true, 0, kInt32Min, kInt32Max},
    {"draw_res", &P::draw_res, K::Integer, true, 0, kInt32Min, kInt32Max},
    {"data_path", &P::data_path, K::Text, true, 0, 0, 0},
    // The camera's sensor (mm) that a frame spreads over its width and height: the
    // angles' scale. From a tenth of a millimetre to a little beyond medium format.
    {"sensor_width_mm", &P::sensor_width_mm, K::Thousandths, true, 32.0, 0.1, 100},
    {"sensor_height_mm", &P::sensor_height_mm, K::Thousandths, true, 24.0, 0.1, 100},
    // The capture thread's pause after each frame (ms); 0 takes every frame as the source delivers it.
    {"capture_interval_ms", &P::capture_interval_ms, K::Integer, true, 100, 0, 10000},
};

}  // namespace

std::span<const ParameterKey> ParameterKeys() { return kKeys; }

const ParameterKey* FindParameterKey(std::string_view name) {
  for (const ParameterKey& key : kKeys)
    if (name == key.name) return &key;
  return nullptr;
}

std::string FormatNumber(double v) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, v);
  return std::string(text, result.ptr);
}

std::string FormatParameter(const ParameterSet& p, const ParameterKey& key) {
  if (key.kind == ValueKind::Device) return p.CAN_device == 2 ? "Kvaser" : "Canlab";
  std::ostringstream out;
  std::visit([&](auto member) { out << p.*member; }, key.field);
  return out.str();
}
