/*
 * Lists a folder once into an ordered set of frame numbers, then walks from the lowest to the
 * highest. Conversion splits the pattern around its number; Open uses the parts to recognise
 * files, and Name turns a number back into a path for reading and for messages. Open must succeed
 * before Next has anything to deliver.
 */
#include "video/ImageSequence.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "video/FrameFile.h"
#include "video/VideoSource.h"

namespace {

// Where the one conversion of a file-name pattern begins and ends ("%04d"), or
// npos when there is none, more than one, or it lies in a folder's name.
std::pair<size_t, size_t> Conversion(const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t begin = name.find('%');
  if (begin == std::string::npos || (slash != std::string::npos && begin < slash)) return {std::string::npos, 0};
  size_t end = begin + 1;
  while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
  // At most three width digits pass, so the formatted number stays below 1000 characters. For
  // "img/%04d.png" begin is 4 and end is 7, the 'd', so the result is {4, 8}.
  if (end >= name.size() || name[end] != 'd' || end - begin > 4) return {std::string::npos, 0};
  if (name.find('%', end) != std::string::npos) return {std::string::npos, 0};
  return {begin, end + 1};
}

std::string SizeText(const cv::Size& s) { return std::to_string(s.width) + " x " + std::to_string(s.height); }

}  // namespace

bool ImageSequence::IsPattern(const std::string& name) {
  return !IsLiveSource(name) && Conversion(name).first != std::string::npos;
}

std::string ImageSequence::Named(int number) const {
  return "frame " + std::to_string(number) + " (" + Name(number) + ")";
}

std::string ImageSequence::Name(int number) const {
  char name[4096];
  // The pattern holds exactly one %d-style conversion (IsPattern).
  std::snprintf(name, sizeof name, pattern_.c_str(), number);
  return name;
}

// Expects a pattern that IsPattern accepts, and an object not opened before, since present_ is
// added to and not cleared.
bool ImageSequence::Open(const std::string& pattern, std::string& error) {
  pattern_ = pattern;
  const auto [begin, end] = Conversion(pattern);
  const size_t slash = pattern.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  const std::string prefix = pattern.substr(nameAt, begin - nameAt), suffix = pattern.substr(end);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), done; !ec && it != done; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    // The name must be longer than prefix and suffix together, which leaves at least one character
    // for the number and keeps the two from overlapping.
    if (file.size() <= prefix.size() + suffix.size() || file.compare(0, prefix.size(), prefix) != 0 ||
        file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string digits = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
    // Nine digits always fit an int, so stoi cannot throw.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const int number = std::stoi(digits);
    // Only a name the pattern itself would produce counts: with %04d, "0012.png" is taken, but
    // "12.png" formats back to "0012.png" and is left out. Next can thus rebuild the path from the
    // number alone.
    if (Name(number).substr(nameAt) == file) present_.insert(number);
  }
  // A failed listing also ends the loop, so this check comes before the set is used.
  if (ec) {
    error = "cannot list " + folder + " for " + pattern + ": " + ec.message();
    return false;
  }
  if (present_.empty()) {
    error = "no file matches " + pattern;
    return false;
  }
  next_ = *present_.begin();
  last_ = *present_.rbegin();
  return true;
}

std::vector<std::string> ImageSequence::Files() const {
  std::vector<std::string> files;
  for (const int number : present_) files.push_back(Name(number));
  return files;
}

int ImageSequence::Count() const { return present_.empty() ? 0 : last_ - *present_.begin() + 1; }

SequenceStep ImageSequence::Next(cv::Mat& frame, std::string& what) {
  if (next_ > last_) return SequenceStep::End;
  const int number = next_;
  if (!present_.count(number)) {
    // The search finds a number because last_ is present and not below `number`. With 1, 2 and 5
    // present, the call at 3 reports frames 3 to 4 as one gap and the next call reads 5.
    next_ = *present_.lower_bound(number);
    what = next_ - number == 1 ? Named(number) + " is missing"
                               : "frames " + std::to_string(number) + " to " + std::to_string(next_ - 1) + " (" +
                                     Name(number) + " ...) are missing";
    return SequenceStep::Unreadable;
  }
  // Advanced before the read, so a damaged file is reported once and not tried again.
  ++next_;
  cv::Mat image;
  if (std::string why; !ReadFrameFile(Name(number), image, why)) {
    what = Named(number) + " " + why;
    return SequenceStep::Unreadable;
  }
  frame = image;
  // size_ changes only after a successful read, so the comparison skips gaps and damaged frames;
  // the first frame has nothing to differ from.
  const cv::Size before = size_;
  size_ = frame.size();
  if (before.empty() || before == size_) return SequenceStep::Frame;
  what = Named(number) + " is " + SizeText(size_) + ", the frame before it " + SizeText(before);
  return SequenceStep::Resized;
}
