// The learned mode's evidence frame by frame, for fitting its confidence
// (bench/fit_confidence.py): the published tracker's run (every box taken)
// over a sequence folder from a given frame and box, one CSV line a frame
// after the start:
//
//   frame,score,second_peak,first_likeness,verified_likeness,jump,x,y,width,height,found,confidence
//   12,0.9931,0.1204,0.8312,0.9420,0.0810,402.5,118.0,31.2,36.9,1,0.9931
//
// frame indexes the folder's frames.txt; the box is its top-left corner and
// size in frame pixels, 0-based; found is 1 where the box was taken as the
// target's, confidence what that was judged on. With --learned the run is
// the learned mode's own instead (a lost target searched for until found
// again, with no time-out), so that the frames it calls lost can be read
// with the evidence that judged them: its verified appearance is its own,
// not the published run's.
//
//   learned_evidence MODEL_DIR SEQUENCE_DIR START X Y WIDTH HEIGHT [--learned] > evidence.csv

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <utility>
#include <vector>

#include "Tracker/LearnedTracker.h"

namespace {

std::vector<std::string> FrameNames(const std::string& folder) {
  std::vector<std::string> names;
  std::ifstream list(folder + "/frames.txt");
  for (std::string line; std::getline(list, line);) {
    if (line.empty()) continue;
    std::string name = folder;
    name += '/';
    name += line;
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  const bool learned = argc == 9 && std::string(argv[8]) == "--learned";
  if (argc != 8 && !learned) {
    std::fprintf(stderr, "usage: %s MODEL_DIR SEQUENCE_DIR START X Y WIDTH HEIGHT [--learned]\n", argv[0]);
    return 2;
  }
  cv::setNumThreads(1);
  SiameseNetwork net;
  std::string problem;
  if (net.Load(argv[1], &problem) != 0) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  const std::vector<std::string> frames = FrameNames(argv[2]);
  const size_t start = std::strtoul(argv[3], nullptr, 10);
  const double x = std::atof(argv[4]), y = std::atof(argv[5]), w = std::atof(argv[6]), h = std::atof(argv[7]);
  if (start >= frames.size()) {
    std::fprintf(stderr, "%s: no frame %zu\n", argv[2], start);
    return 1;
  }
  LearnedTracker tracker(net, !learned);
  if (tracker.Start(cv::imread(frames[start], cv::IMREAD_COLOR), {x + (w - 1) / 2, y + (h - 1) / 2, w, h}) != 0) {
    std::fprintf(stderr, "%s: cannot start on frame %zu\n", argv[2], start);
    return 1;
  }
  std::printf("frame,score,second_peak,first_likeness,verified_likeness,jump,x,y,width,height,found,confidence\n");
  bool found = true;
  for (size_t k = start + 1; k < frames.size(); ++k) {
    const cv::Mat frame = cv::imread(frames[k], cv::IMREAD_COLOR);
    if (frame.empty()) {
      std::fprintf(stderr, "%s: unreadable\n", frames[k].c_str());
      return 1;
    }
    const LearnedSighting s = found ? tracker.Follow(frame, {0, 0}) : tracker.Search(frame, {0, 0});
    if (s.failed) {
      std::fprintf(stderr, "%s: the network could not run\n", frames[k].c_str());
      return 1;
    }
    const LearnedEvidence& e = s.evidence;
    found = s.found;
    std::printf("%zu,%.4f,%.4f,%.4f,%.4f,%.4f,%.1f,%.1f,%.1f,%.1f,%d,%.4f\n", k, e.score, e.secondPeak, e.firstLikeness,
                e.verifiedLikeness, e.jump, s.box.cx - (s.box.w - 1) / 2, s.box.cy - (s.box.h - 1) / 2, s.box.w,
                s.box.h, found ? 1 : 0, s.confidence);
  }
  return 0;
}
