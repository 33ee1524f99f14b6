#pragma once
// An image sequence named by a pattern with one frame number in its file name,
// read frame by frame with every frame accounted for:
//
//   sample/img/%04d.png    0001.png, 0002.png, ... 0150.png
//
// The folder is listed once: the sequence runs from the lowest number present
// to the highest. A frame that is missing between them, or empty or damaged, is
// named and reported (never the end of the footage), and a frame of another
// size than the one before it is named too: a decoder that quietly repeats the
// last good picture is not used. Frames are read by ReadFrameFile (FrameFile.h),
// which names why a frame cannot be used.

#include <opencv2/core/mat.hpp>
#include <set>
#include <string>
#include <vector>

enum class SequenceStep {
  Frame,       // the next frame
  Resized,     // the next frame, of another size than the one before it (`what` says)
  Unreadable,  // a frame missing, empty, damaged or too large (`what` names it and says why); no frame
  End,         // the sequence is over
};

class ImageSequence {
 public:
  // True for a name with one %d-style number (%d, %4d, %04d) in its file name
  // and no other conversion, which is not a live source.
  static bool IsPattern(const std::string& name);

  // Lists the folder; false with the reason when no file matches the pattern.
  bool Open(const std::string& pattern, std::string& error);
  SequenceStep Next(cv::Mat& frame, std::string& what);
  // Frames from the first number to the last, gaps included.
  int Count() const;
  // The files of the frames present, first to last.
  std::vector<std::string> Files() const;

 private:
  std::string Name(int number) const;   // the file
  std::string Named(int number) const;  // "frame 15 (img/0015.png)"

  std::string pattern_;
  std::set<int> present_;
  int next_ = 0;
  int last_ = -1;
  cv::Size size_;
};
