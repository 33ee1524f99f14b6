// Arbitrary bytes as a recording's frames, read as an image pattern and as a
// sequence folder (its frames.txt and a frame file): the readers never crash,
// never let the image library's exception out, and every frame they hand on
// is an 8-bit colour picture within the frame-size limit.
//
// The input is frames.txt's text up to the first NUL, then a frame file's bytes.
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/fuzz/ScratchFolder.h"
#include "tools/track/FrameSource.h"
#include "video/FrameFile.h"
#include "video/ImageSequence.h"

namespace {

void Write(const std::string& path, const uint8_t* data, size_t size) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

void Check(const cv::Mat& frame) {
  if (frame.type() != CV_8UC3 || frame.cols > kMaxFrameSide || frame.rows > kMaxFrameSide) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFolder scratch("fuzz_frames");
  static const std::string dir = scratch.Root();
  size_t split = 0;
  while (split < size && data[split] != 0) ++split;
  Write(dir + "/frames.txt", data, split);
  const size_t at = split < size ? split + 1 : size;
  Write(dir + "/0001.png", data + at, size - at);
  Write(dir + "/0002.png", data + at, (size - at) / 2);  // the same cut short

  cv::Mat frame;
  std::string why;
  ImageSequence sequence;
  if (sequence.Open(dir + "/%04d.png", why)) {
    for (int i = 0; i < 3 && sequence.Next(frame, why) != SequenceStep::End; ++i)
      if (!frame.empty()) Check(frame);
  }
  FrameSource listed;
  if (listed.Open(dir, why)) {
    for (int i = 0; i < 4 && listed.Read(frame, why); ++i) Check(frame);
  }
  return 0;
}
