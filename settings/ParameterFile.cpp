// Reading and writing Ini_parameters.par (format: settings/ParameterSet.h; keys:
// settings/ParameterKeys.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>

#include "platform/UniqueFd.h"
#include "settings/ParameterKeys.h"
#include "settings/ParameterSet.h"

namespace {

constexpr size_t kMaxLine = 1024;  // a line this long or longer ends the reading
// Far above any real parameter file; a device or a runaway file is not read further.
constexpr size_t kMaxFileBytes = 1 << 20;

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsTrimmed(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsTrimmed(s.back())) s.remove_suffix(1);
  return s;
}

// A C string that stops at the first NUL, as the line reader hands it on.
std::string CString(std::string_view s) { return std::string(s.substr(0, s.find('\0'))); }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Decimal integer with optional leading white space and sign. A number beyond
// 64 bits reads as the nearest 64-bit value. What follows the number goes into
// rest (the text stops at a NUL, as the line reader hands it on).
std::optional<int64_t> ReadInt(std::string_view text, std::string& rest) {
  std::string s = CString(text);
  const char* p = s.c_str();
  char* end = nullptr;
  long long v = std::strtoll(p, &end, 10);
  if (end == p) return std::nullopt;
  rest = end;
  return v;
}

// The same, wrapped to 32 bits, for the camera table's keys and indexes; text
// behind the number is ignored there.
std::optional<int32_t> ReadWrappedInt(std::string_view text) {
  std::string rest;
  if (auto v = ReadInt(text, rest)) return static_cast<int32_t>(static_cast<uint32_t>(*v));
  return std::nullopt;
}

// Decimal single-precision real (no hexadecimal form: "0X100" reads as 0 with
// "X100" behind it), what follows it into rest.
std::optional<float> ReadReal(std::string_view text, std::string& rest) {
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
  // Out of a float's range either way: 1e400 is too large, 1e-400 is as good as 0.
  if (ec == std::errc::result_out_of_range) value = std::fabs(std::strtold(v.data(), nullptr)) < 1 ? 0.0f : HUGE_VALF;
  rest = std::string(ptr, v.data() + v.size());
  return negative ? -value : value;
}

// What a value with text behind its number is told: the value is not taken.
std::string TrailingText(const std::string& rest) { return "has \"" + rest + "\" after the number"; }

std::string Range(double low, double high) { return FormatNumber(low) + ".." + FormatNumber(high); }

// trunc(v * scale + s) / scale with s = +-0.5: half away from zero at 1/scale.
// A value whose scaled form leaves the signed 32-bit range is refused.
std::optional<double> RoundReal(float v, int scale) {
  double scaled = static_cast<double>(v * static_cast<float>(scale)) + (v > 0 ? 0.5 : -0.5);
  if (!(scaled > INT32_MIN - 1.0 && scaled < INT32_MAX + 1.0)) return std::nullopt;
  return static_cast<int32_t>(scaled) / static_cast<double>(scale);
}

// The same rounding on the value as written, for values beyond a float's
// whole-number precision (214748364 reads as the float 214748368, past the
// range's top of 214748364.7).
std::optional<double> RoundExact(std::string_view text, int scale) {
  const std::string s = CString(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || !std::isfinite(v)) return std::nullopt;
  const double scaled = std::trunc(v * scale + (v > 0 ? 0.5 : -0.5));
  if (!(scaled > INT32_MIN - 1.0 && scaled < INT32_MAX + 1.0)) return std::nullopt;
  return scaled / scale;
}

// A zoom position of the camera table: hexadecimal with 0x (as the bus reports
// it) or decimal, 0..0xFFFF.
std::optional<double> ReadZoom(std::string_view text) {
  const std::string s = CString(text);
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  const char* first = s.data() + (hex ? 2 : 0);
  const char* last = s.data() + s.size();
  double value = 0;
  if (hex) {
    uint32_t z = 0;
    const auto [end, ec] = std::from_chars(first, last, z, 16);
    if (ec != std::errc() || end != last) return std::nullopt;
    value = z;
  } else {
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) return std::nullopt;
  }
  if (!(value >= 0 && value <= 0xFFFF)) return std::nullopt;
  return value;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsCameraKey(std::string_view key) {
  return key == "&_camera" || key == "cam_orientation" || key == "cam_focal_lng" || key == "cam_rel_zoom";
}

// The writer's own line for draw_res, which the reader has never taken back: a
// file the program saved is not told it has an unknown key.
bool IsWrittenOnly(std::string_view key) { return key == "draw_results"; }

// One line cut into key, index and value.
struct Line {
  std::string_view key, value;
  int index = -1;
};

Line Split(std::string_view text) {
  Line line;
  if (auto hash = text.find('#'); hash != std::string_view::npos) text = text.substr(0, hash);
  if (auto eq = text.find('='); eq != std::string_view::npos) {
    line.key = Trim(text.substr(0, eq));
    line.value = Trim(text.substr(eq + 1));
  }
  auto open = line.key.find('['), close = line.key.find(']');
  if (open != std::string_view::npos && close != std::string_view::npos && close > open + 1) {
    if (auto v = ReadWrappedInt(line.key.substr(open + 1, close - open - 1))) line.index = *v;
    line.key = line.key.substr(0, open);  // not trimmed again
  }
  return line;
}

void StoreInteger(ParameterSet& p, const ParameterKey& key, int64_t v) {
  std::visit(
      [&](auto member) {
        using Field = std::remove_reference_t<decltype(p.*member)>;
        if constexpr (std::is_same_v<Field, std::atomic<int32_t>> || std::is_same_v<Field, int32_t>) {
          p.*member = static_cast<int32_t>(v);
        } else if constexpr (std::is_same_v<Field, std::atomic<uint32_t>> || std::is_same_v<Field, uint32_t>) {
          p.*member = static_cast<uint32_t>(v);
        }
      },
      key.field);
}

void StoreReal(ParameterSet& p, const ParameterKey& key, double v) {
  if (auto member = std::get_if<double ParameterSet::*>(&key.field)) p.** member = v;
}

void StoreText(ParameterSet& p, const ParameterKey& key, std::string v) {
  if (auto member = std::get_if<std::string ParameterSet::*>(&key.field)) p.** member = std::move(v);
}

class FileReader {
 public:
  FileReader(const std::string& path, std::vector<std::string>* problems) : path_(path), problems_(problems) {}

  void Read(std::string_view text);

 private:
  void Apply(const Line& line, int number);
  void ApplyCamera(const Line& line, int number);
  void Refuse(int number, const ParameterKey& key, std::string_view value, const std::string& why);
  void NoteRepeat(const Line& line, int number);
  void Report(const std::string& text) {
    if (problems_) problems_->push_back(path_ + ": " + text);
  }

  const std::string& path_;
  std::vector<std::string>* problems_;
  int camera_ = -1;                       // current camera of the "&_camera" lines
  std::vector<size_t> notSettings_;       // where the lines that are no setting were named in problems_
  std::map<std::string, int> firstLine_;  // the line that first set each key (camera keys by camera and index)
};

// A key set twice is named: the later line wins, as it always has.
void FileReader::NoteRepeat(const Line& line, int number) {
  if (line.key == "&_camera") return;  // a section, opened as often as the file likes
  std::string name = CString(line.key);
  if (IsCameraKey(line.key)) {
    if (line.key != "cam_orientation") name += "[" + std::to_string(line.index) + "]";
    name += " of camera " + std::to_string(camera_);
  }
  const auto [first, fresh] = firstLine_.emplace(name, number);
  if (!fresh) {
    Report("line " + std::to_string(number) + ": " + name + " is set again (first on line " +
           std::to_string(first->second) + "); this later line wins");
  }
}

void FileReader::Read(std::string_view text) {
  bool anyKey = false;
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (raw.size() >= kMaxLine) {
      // Reading ends here as it always has; say which keys that leaves out.
      std::string skipped;
      for (std::string_view rest = text; !rest.empty();) {
        const size_t next = rest.find('\n');
        const Line later = Split(rest.substr(0, std::min(next, kMaxLine)));
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        // Built by appending: GCC 12 warns of an overlap it imagines in `" " + std::string(...)`.
        std::string word(1, ' ');
        word.append(later.key).push_back(',');
        if ((FindParameterKey(later.key) || IsCameraKey(later.key)) && skipped.find(word) == std::string::npos)
          skipped += word;
      }
      if (!skipped.empty()) skipped.pop_back();
      Report("line " + std::to_string(number) + " is " + std::to_string(kMaxLine) +
             " characters or longer; reading stops there" +
             (skipped.empty() ? std::string(" (no keys follow it)") : "; keys not read:" + skipped));
      return;
    }
    const Line line = Split(raw);
    if (line.key.empty()) {
      const std::string_view content = Trim(raw.substr(0, raw.find('#')));
      if (!content.empty()) {
        notSettings_.push_back(problems_ ? problems_->size() : 0);
        Report("line " + std::to_string(number) + ": \"" + CString(content) +
               "\" is not a setting (key = value); not taken");
      }
      continue;
    }
    if (FindParameterKey(line.key) || IsCameraKey(line.key)) {
      anyKey = true;
      NoteRepeat(line, number);
      Apply(line, number);
    } else if (IsWrittenOnly(line.key)) {
      anyKey = true;
    } else {
      Report("line " + std::to_string(number) + ": unknown key \"" + CString(line.key) + "\"; not taken");
    }
  }
  if (number == 0) {
    Report("the file is empty; running on the built-in defaults");
  } else if (!anyKey) {
    // Not a parameter file at all: that is said once, not line by line.
    if (problems_) {
      for (auto at = notSettings_.rbegin(); at != notSettings_.rend(); ++at)
        problems_->erase(problems_->begin() + static_cast<long>(*at));
    }
    Report("no parameter key in the file; running on the built-in defaults");
  }
}

void FileReader::Refuse(int number, const ParameterKey& key, std::string_view value, const std::string& why) {
  Report("line " + std::to_string(number) + ": " + key.name + " = " + CString(value) + " " + why + "; keeping " +
         FormatParameter(parameters, key));
}

void FileReader::Apply(const Line& line, int number) {
  ParameterSet& p = parameters;
  const ParameterKey* key = FindParameterKey(line.key);
  if (!key) {
    ApplyCamera(line, number);
    return;
  }
  std::string rest;
  switch (key->kind) {
    case ValueKind::Integer: {
      const auto v = ReadInt(line.value, rest);
      if (!v) {
        Refuse(number, *key, line.value, "is not a number");
      } else if (!rest.empty()) {
        Refuse(number, *key, line.value, TrailingText(rest));
      } else if (static_cast<double>(*v) < key->low || static_cast<double>(*v) > key->high) {
        Refuse(number, *key, line.value, "is outside " + Range(key->low, key->high));
      } else {
        StoreInteger(p, *key, *v);
      }
      break;
    }
    case ValueKind::Tenths:
    case ValueKind::Thousandths: {
      const int scale = key->kind == ValueKind::Tenths ? 10 : 1000;
      const auto v = ReadReal(line.value, rest);
      const auto rounded = v ? RoundReal(*v, scale) : std::nullopt;
      if (!v) {
        Refuse(number, *key, line.value, "is not a number");
      } else if (!rest.empty()) {
        Refuse(number, *key, line.value, TrailingText(rest));
      } else if (const auto exact = RoundExact(line.value, scale);
                 exact && *exact >= key->low && *exact <= key->high && (!rounded || *rounded > key->high)) {
        StoreReal(p, *key, *exact);
      } else if (!rounded && !std::isfinite(std::strtod(CString(line.value).c_str(), nullptr))) {
        Refuse(number, *key, line.value, "is too large");
      } else if (!rounded || *rounded < key->low || *rounded > key->high) {
        Refuse(number, *key, line.value, "is outside " + Range(key->low, key->high));
      } else {
        StoreReal(p, *key, *rounded);
      }
      break;
    }
    case ValueKind::Text:
      StoreText(p, *key, CString(line.value));
      break;
    case ValueKind::Device:
      p.CAN_device = EqualsNoCase(line.value, "Kvaser") ? 2 : 1;
      break;
  }
}

void FileReader::ApplyCamera(const Line& line, int number) {
  const std::string_view key = line.key, value = line.value;
  const int index = line.index;
  if (key == "&_camera") {
    camera_ = value == "0" ? 0 : value == "1" ? 1 : -1;
    if (camera_ < 0) {
      Report("line " + std::to_string(number) + ": &_camera = " + CString(value) +
             " is not 0 or 1; the camera lines up to the next &_camera are not taken");
    }
    return;
  }
  const std::string at = "line " + std::to_string(number) + ": " + std::string(key);
  if (camera_ != 0 && camera_ != 1) {
    Report(at + " outside a camera's section (\"&_camera = 0\" or \"&_camera = 1\" before it); not taken");
    return;
  }
  if (key != "cam_orientation" && (index < 0 || index > 4)) {
    Report(at + " needs an index 0..4 (" + std::string(key) + "[0] = ...); not taken");
    return;
  }
  CameraOptics& optics = parameters.camera[camera_];
  std::string rest;
  if (key == "cam_orientation") {
    if (auto v = ReadWrappedInt(value)) optics.orientation = *v;
  } else if (key == "cam_focal_lng") {
    const auto v = ReadReal(value, rest);
    const std::string refused =
        at + "[" + std::to_string(index) + "] = " + CString(value) + " of camera " + std::to_string(camera_) + " ";
    const std::string keeping = "; keeping " + FormatNumber(optics.focal_lng[index]);
    if (!v) {
      Report(refused + "is not a number" + keeping);
    } else if (!rest.empty()) {
      Report(refused + TrailingText(rest) + keeping);
    } else if (!(*v >= kFocalLengthMin && *v <= kFocalLengthMax)) {
      Report(refused + "is outside " + Range(kFocalLengthMin, kFocalLengthMax) + " (mm)" + keeping);
    } else {
      optics.focal_lng[index] = *v;
    }
  } else if (key == "cam_rel_zoom") {
    if (const auto z = ReadZoom(value)) {
      optics.rel_zoom[index] = *z;
    } else {
      Report(at + "[" + std::to_string(index) + "] = " + CString(value) + " of camera " + std::to_string(camera_) +
             " is not a zoom position (0x0..0xFFFF, or decimal 0..65535); keeping " +
             FormatNumber(optics.rel_zoom[index]));
    }
  }
}

std::string KindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// The file's text, or nullopt with the reason. Only a regular file is read
// (a pipe or a device would block or never end), and at most kMaxFileBytes.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string& reason) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat st {};
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = "is " + KindOfFile(st.st_mode);
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  while (text.size() < kMaxFileBytes) {
    const ssize_t n = ::read(fd.Get(), buffer, std::min(sizeof buffer, kMaxFileBytes - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      return std::nullopt;
    }
    if (n == 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
  reason = "is larger than " + std::to_string(kMaxFileBytes) + " bytes; only its beginning is read";
  return text;
}

// The lines of the written file: literal text, or a label and the key whose value follows it.
struct SavedLine {
  const char* text;
  const char* key = nullptr;
};

const SavedLine kSavedLayout[] = {
    {"# Tracker parameter file"},
    {"#"},
    {""},
    {"# Detector"},
    {""},
    {"  window_height = ", "window_height"},
    {"  window_width  = ", "window_width"},
    {"  update_height = ", "update_height"},
    {"  update_width  = ", "update_width"},
    {"  search_height = ", "search_height"},
    {"  search_width = ", "search_width"},
    {"  alpha = ", "alpha"},
    {"  err_trash = ", "err_trash"},
    {"  dyn_trash_mul = ", "dyn_trash_mul"},
    {"  dyn_trash_min = ", "dyn_trash_min"},
    {"  dyn_trash_lost_inc = ", "dyn_trash_lost_inc"},
    {"  lost_timeout = ", "lost_timeout"},
    {"  stop_after_lost = ", "stop_after_lost"},
    {"  predict_type = ", "predict_type"},
    {"  predict_length = ", "predict_length"},
    {"  predict_active_skip = ", "predict_active_skip"},
    {"  predict_lost_skip = ", "predict_lost_skip"},
    {"  rotation_compensation = ", "rotation_compensation"},
    {"  max_energy = ", "max_energy"},
    {"  tracker_mode = ", "tracker_mode"},
    {"  learned_reference = ", "learned_reference"},
    {"  model_folder = ", "model_folder"},
    {"  report_confidence = ", "report_confidence"},
    {""},
    {"# User interface"},
    {""},
    {"  output_rect_line_width = ", "output_rect_line_width"},
    {"  last_selected_file = ", "last_selected_file"},
    {"  auto_start = ", "auto_start"},
    {"  video_device = ", "video_device"},
    {""},
    {"  detection_scale = ", "detection_scale"},
    {"  image_flip = ", "image_flip"},
    {"  draw_results = ", "draw_res"},  // a name the reader does not know: the value does not come back
    {""},
    {"# CAN Bus parameters"},
    {""},
    {"  CAN_device = ", "CAN_device"},
    {"  CAN_port = ", "CAN_port"},
};

}  // namespace

int LoadParameters(const std::string& path, std::vector<std::string>* problems) {
  std::string reason;
  const std::optional<std::string> text = ReadWholeFile(path, reason);
  if (!text) {
    if (problems) problems->push_back(path + ": " + reason + "; running on the built-in defaults");
    return 0;
  }
  if (!reason.empty() && problems) problems->push_back(path + ": " + reason);
  FileReader(path, problems).Read(*text);
  return 0;
}

int SaveParameters(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return -1;
  for (const SavedLine& line : kSavedLayout) {
    out << line.text;
    if (line.key) out << FormatParameter(parameters, *FindParameterKey(line.key));
    out << "\n";
  }
  out.flush();
  return out ? 0 : -1;
}
