// Reading and writing Ini_parameters.par (format: settings/ParameterSet.h).
#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string_view>

#include "settings/ParameterSet.h"

namespace {

constexpr size_t kMaxLine = 1024;  // a line this long or longer ends the reading

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsTrimmed(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsTrimmed(s.back())) s.remove_suffix(1);
  return s;
}

// A C string that stops at the first NUL, as the line reader hands it on.
std::string CString(std::string_view s) { return std::string(s.substr(0, s.find('\0'))); }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Decimal integer with optional leading white space and sign; text behind it is ignored.
std::optional<int32_t> ReadInt(std::string_view text) {
  std::string s = CString(text);
  const char* p = s.c_str();
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(p, &end, 10);
  if (end == p) return std::nullopt;
  return static_cast<int32_t>(static_cast<uint32_t>(v));  // wraps to the field's width
}

// Decimal single-precision real (no hexadecimal form): "0X100" reads as 0.
std::optional<float> ReadReal(std::string_view text) {
  std::string s = CString(text);
  std::string_view v = s;
  while (!v.empty() && IsSpace(v.front())) v.remove_prefix(1);
  bool negative = false;
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  if (v.empty() || !(std::isdigit(static_cast<unsigned char>(v.front())) || v.front() == '.')) return std::nullopt;
  float value = 0;
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), value, std::chars_format::general);
  if (ec == std::errc::invalid_argument) return std::nullopt;
  if (ec == std::errc::result_out_of_range) value = HUGE_VALF;
  return negative ? -value : value;
}

// trunc(v * scale + s) / scale with s = +-0.5: half away from zero at 1/scale.
// A value whose scaled form leaves the signed 32-bit range is refused.
std::optional<double> RoundReal(float v, int scale) {
  double scaled = static_cast<double>(v * static_cast<float>(scale)) + (v > 0 ? 0.5 : -0.5);
  if (!(scaled > INT32_MIN - 1.0 && scaled < INT32_MAX + 1.0)) return std::nullopt;
  return static_cast<int32_t>(scaled) / static_cast<double>(scale);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

struct LineReader {
  int camera = -1;  // current camera of the "&_camera" lines

  void Apply(std::string_view key, int index, std::string_view value);
};

template <typename Field>
void SetInt(Field& field, std::string_view value) {
  if (auto v = ReadInt(value)) field = static_cast<std::remove_cvref_t<decltype(field.load())>>(*v);
}

void SetPlainInt(int32_t& field, std::string_view value) {
  if (auto v = ReadInt(value)) field = *v;
}

void SetRounded(double& field, std::string_view value, int scale) {
  if (auto v = ReadReal(value))
    if (auto r = RoundReal(*v, scale)) field = *r;
}

void LineReader::Apply(std::string_view key, int index, std::string_view value) {
  ParameterSet& p = parameters;
  if (key == "tracking_row") SetInt(p.tracking_row, value);
  else if (key == "tracking_col") SetInt(p.tracking_col, value);
  else if (key == "window_height") SetInt(p.window_height, value);
  else if (key == "window_width") SetInt(p.window_width, value);
  else if (key == "update_height") SetInt(p.update_height, value);
  else if (key == "update_width") SetInt(p.update_width, value);
  else if (key == "search_height") SetPlainInt(p.search_height, value);
  else if (key == "search_width") SetPlainInt(p.search_width, value);
  else if (key == "err_trash") SetRounded(p.err_trash, value, 10);
  else if (key == "dyn_trash_mul") SetRounded(p.dyn_trash_mul, value, 10);
  else if (key == "dyn_trash_min") SetRounded(p.dyn_trash_min, value, 10);
  else if (key == "dyn_trash_lost_inc") SetRounded(p.dyn_trash_lost_inc, value, 10);
  else if (key == "lost_timeout") SetPlainInt(p.lost_timeout, value);
  else if (key == "stop_after_lost") SetPlainInt(p.stop_after_lost, value);
  else if (key == "predict_type") SetPlainInt(p.predict_type, value);
  else if (key == "predict_length") SetPlainInt(p.predict_length, value);
  else if (key == "predict_active_skip") SetPlainInt(p.predict_active_skip, value);
  else if (key == "predict_lost_skip") SetPlainInt(p.predict_lost_skip, value);
  else if (key == "max_energy") SetPlainInt(p.max_energy, value);
  else if (key == "tracker_mode") SetPlainInt(p.tracker_mode, value);
  else if (key == "alpha") SetRounded(p.alpha, value, 1000);
  else if (key == "CAN_device") {
    p.CAN_device = 1;
    if (EqualsNoCase(value, "Canlab")) p.CAN_device = 1;
    if (EqualsNoCase(value, "Kvaser")) p.CAN_device = 2;
  } else if (key == "CAN_port") SetPlainInt(p.CAN_port, value);
  else if (key == "CAN_speed") SetPlainInt(p.CAN_speed, value);
  else if (key == "CAN_interface") p.CAN_interface = CString(value);
  else if (key == "output_rect_line_width") {
    if (auto v = ReadInt(value)) p.output_rect_line_width = static_cast<uint32_t>(*v);
  } else if (key == "last_selected_file") p.last_selected_file = CString(value);
  else if (key == "auto_start") SetPlainInt(p.auto_start, value);
  else if (key == "video_device") SetPlainInt(p.video_device, value);
  else if (key == "detection_scale") SetPlainInt(p.detection_scale, value);
  else if (key == "image_flip") SetPlainInt(p.image_flip, value);
  else if (key == "draw_res") SetPlainInt(p.draw_res, value);
  else if (key == "data_path") p.data_path = CString(value);
  else if (key == "&_camera") {
    if (auto v = ReadInt(value)) camera = *v;
  } else if (camera == 0 || camera == 1) {
    CameraOptics& optics = p.camera[camera];
    if (key == "cam_orientation") {
      SetPlainInt(optics.orientation, value);
    } else if (key == "cam_focal_lng" && index >= 0 && index <= 4) {
      if (auto v = ReadReal(value)) optics.focal_lng[index] = *v;
    } else if (key == "cam_rel_zoom" && index >= 0 && index <= 4) {
      if (value.find('x') != std::string_view::npos) {
        std::string s = CString(value);
        char* end = nullptr;
        unsigned long z = std::strtoul(s.c_str(), &end, 16);
        if (end != s.c_str()) optics.rel_zoom[index] = static_cast<double>(static_cast<uint32_t>(z));
      } else if (auto v = ReadReal(value)) {
        optics.rel_zoom[index] = *v;
      }
    }
  }
}

}  // namespace

int LoadParameters(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return 0;
  LineReader reader;
  std::string line;
  while (std::getline(file, line)) {
    if (line.size() >= kMaxLine) break;
    std::string_view text = line;
    if (auto hash = text.find('#'); hash != std::string_view::npos) text = text.substr(0, hash);
    std::string_view key, value;
    if (auto eq = text.find('='); eq != std::string_view::npos) {
      key = Trim(text.substr(0, eq));
      value = Trim(text.substr(eq + 1));
    }
    int index = -1;
    auto open = key.find('['), close = key.find(']');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open + 1) {
      if (auto v = ReadInt(key.substr(open + 1, close - open - 1))) index = *v;
      key = key.substr(0, open);  // not trimmed again
    }
    if (key.empty()) continue;
    reader.Apply(key, index, value);
  }
  return 0;
}

int SaveParameters(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return -1;
  const ParameterSet& p = parameters;
  out << "# Tracker parameter file\n#\n\n# Detector\n\n";
  out << "  window_height = " << p.window_height << "\n";
  out << "  window_width  = " << p.window_width << "\n";
  out << "  update_height = " << p.update_height << "\n";
  out << "  update_width  = " << p.update_width << "\n";
  out << "  search_height = " << p.search_height << "\n";
  out << "  search_width = " << p.search_width << "\n";
  out << "  alpha = " << p.alpha << "\n";
  out << "  err_trash = " << p.err_trash << "\n";
  out << "  dyn_trash_mul = " << p.dyn_trash_mul << "\n";
  out << "  dyn_trash_min = " << p.dyn_trash_min << "\n";
  out << "  dyn_trash_lost_inc = " << p.dyn_trash_lost_inc << "\n";
  out << "  lost_timeout = " << p.lost_timeout << "\n";
  out << "  stop_after_lost = " << p.stop_after_lost << "\n";
  out << "  predict_type = " << p.predict_type << "\n";
  out << "  predict_length = " << p.predict_length << "\n";
  out << "  predict_active_skip = " << p.predict_active_skip << "\n";
  out << "  predict_lost_skip = " << p.predict_lost_skip << "\n";
  out << "  max_energy = " << p.max_energy << "\n";
  out << "  tracker_mode = " << p.tracker_mode << "\n";
  out << "\n# User interface\n\n";
  out << "  output_rect_line_width = " << p.output_rect_line_width << "\n";
  out << "  last_selected_file = " << p.last_selected_file << "\n";
  out << "  auto_start = " << p.auto_start << "\n";
  out << "  video_device = " << p.video_device << "\n";
  out << "\n";
  out << "  detection_scale = " << p.detection_scale << "\n";
  out << "  image_flip = " << p.image_flip << "\n";
  out << "  draw_results = " << p.draw_res << "\n";
  out << "\n# CAN Bus parameters\n\n";
  out << "  CAN_device = " << (p.CAN_device == 2 ? "Kvaser" : "Canlab") << "\n";
  out << "  CAN_port = " << p.CAN_port << "\n";
  out.flush();
  return out ? 0 : -1;
}
