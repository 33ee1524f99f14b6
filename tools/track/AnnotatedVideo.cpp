#include "tools/track/AnnotatedVideo.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"

namespace {

// One decimal field ("%d", "%4d", "%04d") and no other conversion: "annotated/%04d.png".
bool IsPattern(const std::string& path) {
  // A second percent sign is refused, even as "%%". After the first come an optional 0, at most
  // one width digit and then d, so "%04d" passes and "%12d" does not. FrameFile uses the name as a
  // printf format with a single int, which is why nothing else may get through.
  const size_t at = path.find('%');
  if (at == std::string::npos || path.find('%', at + 1) != std::string::npos) return false;
  size_t i = at + 1;
  if (i < path.size() && path[i] == '0') ++i;
  if (i < path.size() && std::isdigit(static_cast<unsigned char>(path[i]))) ++i;
  return i < path.size() && path[i] == 'd';
}

// Four-character code of the video type; -1 for a type this writer does not know.
int CodecFor(const std::string& path) {
  // The comparison is case-sensitive: "run.AVI" is an unknown type.
  const std::string ext = std::filesystem::path(path).extension().string();
  if (ext == ".avi") return cv::VideoWriter::fourcc('M', 'J', 'P', 'G');
  if (ext == ".mp4") return cv::VideoWriter::fourcc('m', 'p', '4', 'v');
  return -1;
}

std::string FrameFile(const std::string& pattern, int frame) {
  char name[4096];
  std::snprintf(name, sizeof name, pattern.c_str(), frame);
  return name;
}

// The picture encoded by its file's type and written whole; empty, or why not.
std::string WriteImage(const std::string& file, const cv::Mat& picture) {
  std::vector<uchar> bytes;
  try {
    if (!cv::imencode(std::filesystem::path(file).extension().string(), picture, bytes))
      return "the image library cannot encode it";
  } catch (const cv::Exception& e) {
    return "the image library cannot write its type (" + e.err + ")";
  }
  UniqueFd out(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!out.Valid()) return std::strerror(errno);
  int reason = 0;
  for (size_t done = 0; done < bytes.size() && reason == 0;) {
    const ssize_t n = ::write(out.Get(), bytes.data() + done, bytes.size() - done);
    if (n >= 0) done += static_cast<size_t>(n);
    if (n < 0 && errno != EINTR) reason = errno;
  }
  if (::close(out.Release()) != 0 && reason == 0) reason = errno;
  if (reason == 0) return "";
  ::unlink(file.c_str());  // a cut picture would pass for a frame
  return std::strerror(reason);
}

}  // namespace

bool AnnotatedVideo::KnownType(const std::string& path) {
  // A name with a percent sign is judged as a pattern only, so "50%.avi" is refused despite its
  // extension.
  return path.find('%') != std::string::npos ? IsPattern(path) : CodecFor(path) >= 0;
}

bool AnnotatedVideo::Write(const cv::Mat& frame, const FrameRecord& record, std::string& error) {
  cv::Mat picture = frame.clone();
  DrawFrameLabel(picture, std::to_string(record.frame));
  DrawOverlay(picture, ComposeOverlay(picture.cols, picture.rows, picture.cols, picture.rows, record.overlay));
  // Images are numbered like the frames, from 1.
  if (IsPattern(path_)) {
    const std::string file = FrameFile(path_, record.frame);
    if (const std::string why = WriteImage(file, picture); !why.empty())
      error = "cannot write the annotated frame " + file + ": " + why;
    return error.empty();
  }
  if (!writer_.isOpened()) {
    size_ = picture.size();
    if (!writer_.open(path_, cv::CAP_FFMPEG, CodecFor(path_), 1000.0 / intervalMs_, size_)) {
      error = "cannot write the annotated video " + path_;
      return false;
    }
  }
  // A video keeps its first frame size; a source that changes size is scaled to it.
  if (picture.size() != size_) cv::resize(picture, picture, size_);
  writer_.write(picture);
  ++written_;
  return true;
}

bool AnnotatedVideo::Finish(std::string& error) {
  // Image patterns never open the writer, nor does a run without frames, so there is nothing to
  // read back.
  if (!writer_.isOpened()) return true;
  // Must come before the reading: the file is completed only when the writer is released.
  writer_.release();
  cv::VideoCapture back;
  int readBack = 0;
  try {
    if (back.open(path_, cv::CAP_FFMPEG))
      while (readBack < written_ && back.grab()) ++readBack;
  } catch (const cv::Exception&) {
    // A file too damaged to open holds no frame.
  }
  if (readBack == written_) return true;
  std::string why;
  struct statvfs disk {};
  // The path is made absolute first, since a bare name like "run.avi" has an empty parent folder.
  if (::statvfs(std::filesystem::absolute(path_).parent_path().c_str(), &disk) == 0 && disk.f_bavail == 0)
    why = " (no space left on the device)";
  error = "the annotated video " + path_ + " holds " + std::to_string(readBack) + " of the " +
          std::to_string(written_) + " frames written; it could not be written whole" + why;
  return false;
}

void DrawOverlay(cv::Mat& picture, const FrameOverlay& overlay) {
  for (const OverlayPolyline& outline : overlay.outlines) {
    std::vector<cv::Point> points;
    for (const SurfacePoint& p : outline.points) points.emplace_back(p.x, p.y);
    const OverlayColour c = outline.colour;
    // The false leaves the line open, so an outline is closed only if its last point repeats the
    // first.
    cv::polylines(picture, points, false, cv::Scalar(c.blue, c.green, c.red), kOverlayPenWidth);
  }
}
