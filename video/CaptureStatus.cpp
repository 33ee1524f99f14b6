/*
 * Keeps one status record that is copied in and out whole under a lock, so a reader never mixes
 * the fields of two writes. Separately, SourceProblem derives a reason from the form of the name
 * and a few file-system checks; it neither opens the source nor stores the text.
 */
#include "video/CaptureStatus.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "video/VideoSource.h"

namespace {

std::mutex statusLock;
CaptureStatus status;

namespace fs = std::filesystem;

// The first images an image-sequence reader looks for: numbers 0 and 1.
bool PatternMatchesAnImage(const std::string& pattern) {
  // For img/%04d.png this tries img/0000.png and img/0001.png; a sequence whose first number is 2
  // counts as no match.
  for (int number : {0, 1}) {
    char name[4096];
    const int n = std::snprintf(name, sizeof name, pattern.c_str(), number);
    std::error_code ec;
    // A negative n means formatting failed, and 4096 or more that the name was cut; neither is
    // looked up.
    if (n > 0 && static_cast<size_t>(n) < sizeof name && fs::exists(name, ec)) return true;
  }
  return false;
}

std::string FileProblem(const std::string& name) {
  std::error_code ec;
  // With ec given, a failed lookup returns false instead of throwing.
  if (!fs::exists(name, ec)) return "no such file";
  if (fs::is_directory(name, ec)) return "a folder, not a video (give an image pattern such as folder/%04d.png)";
  if (::access(name.c_str(), R_OK) != 0) return "permission denied";
  return "not a video the image library can read";
}

}  // namespace

CaptureStatus CurrentCaptureStatus() {
  std::lock_guard lock(statusLock);
  return status;
}

void SetCaptureStatus(const CaptureStatus& s) {
  std::lock_guard lock(statusLock);
  status = s;
}

std::string SourceProblem(const std::string& name) {
  if (name.empty()) return "data_path is not set";
  // Tested first because an address is not a path the file checks could judge.
  if (name.find("://") != std::string::npos) return "no stream answered at that address";
  std::error_code ec;
  if (IsLiveSource(name)) {
    if (!fs::exists(name, ec)) return "no such device";
    if (::access(name.c_str(), R_OK | W_OK) != 0) return "permission denied (is the user in the video group?)";
    return "the device gives no video";
  }
  if (name.find('%') != std::string::npos) {
    const fs::path folder = fs::path(name).parent_path();
    // A pattern such as %04d.png has no folder part and is looked up in the current directory.
    if (!folder.empty() && !fs::is_directory(folder, ec)) return "no such folder: " + folder.string();
    if (!PatternMatchesAnImage(name)) return "no image matches the pattern";
    return "its images cannot be read";
  }
  return FileProblem(name);
}
