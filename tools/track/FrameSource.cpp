#include "tools/track/FrameSource.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "video/FrameFile.h"
#include "video/VideoSource.h"

namespace {

constexpr int kSequenceIntervalMs = 100;

// The line's frame, inside the folder; false with why not. A list is data of
// the recording: it may name nothing outside it (../x, /abs/x, /proc/self/fd/0,
// a link that leads out).
bool InsideFolder(const std::filesystem::path& folder, const std::string& entry, std::string& why) {
  const std::filesystem::path name(entry);
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::weakly_canonical(folder, ec);
  const std::filesystem::path file = std::filesystem::weakly_canonical(folder / name, ec);
  const auto [rootEnd, fileAt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  if (!name.is_absolute() && !ec && rootEnd == root.end() && fileAt != file.end()) return true;
  why = "names " + entry + ", which lies outside the sequence folder " + folder.string() +
        " (frames are read only from inside it)";
  return false;
}

bool ReadFrameList(const std::filesystem::path& folder, std::vector<std::string>& names, std::string& error) {
  const std::filesystem::path listPath = folder / "frames.txt";
  std::ifstream list(listPath);
  if (!list) {
    error = "cannot read " + listPath.string() + ": " + std::strerror(errno) +
            " (a sequence folder lists its frames there)";
    return false;
  }
  int number = 0;
  for (std::string line; std::getline(list, line);) {
    ++number;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    if (std::string why; !InsideFolder(folder, line, why)) {
      error = listPath.string() + " line " + std::to_string(number) + " " + why;
      return false;
    }
    names.push_back(line);
  }
  if (names.empty()) error = listPath.string() + " lists no frames";
  return !names.empty();
}

}  // namespace

bool FrameSource::Open(const std::string& name, std::string& error) {
  name_ = name;
  std::error_code ec;
  if (std::filesystem::is_directory(name, ec)) {
    folder_ = name;
    if (!ReadFrameList(name, listed_, error)) return false;
    intervalMs_ = kSequenceIntervalMs;
    frameCount_ = static_cast<int>(listed_.size());
    return true;
  }
  if (ImageSequence::IsPattern(name)) {
    pattern_ = true;
    intervalMs_ = kSequenceIntervalMs;
    std::string why;
    if (!sequence_.Open(name, why)) {
      error = "cannot open " + name + " as an image sequence or a video: " + why;
      return false;
    }
    frameCount_ = sequence_.Count();
    return true;
  }
  if (!OpenVideoSource(name, capture_)) {
    error = "cannot open " + name + " as an image sequence or a video";
    return false;
  }
  // A pattern names an image sequence whatever the back end that read it says about its rate.
  const double fps = capture_.get(cv::CAP_PROP_FPS);
  const bool sequence = name.find('%') != std::string::npos || capture_.getBackendName() == "CV_IMAGES";
  intervalMs_ = !sequence && fps >= 1 && fps <= 1000 ? static_cast<int>(std::lround(1000 / fps)) : kSequenceIntervalMs;
  const double count = capture_.get(cv::CAP_PROP_FRAME_COUNT);
  frameCount_ = count >= 1 && count < 1e9 ? static_cast<int>(count) : 0;
  return true;
}

bool FrameSource::Read(cv::Mat& frame, std::string& error) {
  if (pattern_) {
    std::string what;
    const SequenceStep step = sequence_.Next(frame, what);
    if (step == SequenceStep::Unreadable || step == SequenceStep::Resized) error = what;
    return step == SequenceStep::Frame;
  }
  if (folder_.empty()) return ReadVideo(frame, error);
  if (next_ == listed_.size()) return false;
  const std::string file = (std::filesystem::path(folder_) / listed_[next_++]).string();
  if (std::string why; !ReadFrameFile(file, frame, why)) {
    error = "frame " + std::to_string(next_) + " (" + file + ") " + why;
    return false;
  }
  return true;
}

bool FrameSource::ReadVideo(cv::Mat& frame, std::string& error) {
  const std::string which = "frame " + std::to_string(read_ + 1) + " of " + name_;
  try {
    if (!capture_.read(frame) || frame.empty()) {
      // A container that states its frames and ends before them is a recording cut short.
      if (frameCount_ > 0 && read_ < frameCount_) {
        error = name_ + " ends early, after " + std::to_string(read_) + " of the " + std::to_string(frameCount_) +
                " frames it states: it is cut short or damaged";
      }
      return false;
    }
  } catch (const cv::Exception& e) {
    error = which + " cannot be decoded: " + e.err;
    return false;
  }
  ++read_;
  if (const std::string why = FrameSizeProblem(frame.size()); !why.empty()) {
    error = which + " " + why;
    return false;
  }
  return true;
}

std::vector<std::string> FrameSource::Files() const {
  if (pattern_) return sequence_.Files();
  if (folder_.empty()) return {name_};
  std::vector<std::string> files{(std::filesystem::path(folder_) / "frames.txt").string()};
  for (const std::string& frame : listed_) files.push_back((std::filesystem::path(folder_) / frame).string());
  return files;
}
