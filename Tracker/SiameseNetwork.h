#pragma once
// The learned mode's network: a backbone that turns a square crop into
// features and a head that correlates the target's features with a search
// crop's (Tracker/models/nanotrack-v3/README.md). Loaded once; every call is
// guarded, so a damaged graph or an unexpected shape is a return code, never
// an exception.
//
//   SiameseNetwork net;
//   std::string problem;
//   if (net.Load("Tracker/models/nanotrack-v3", &problem) != 0) ...;  // problem names the file
//   cv::Mat z, x;
//   net.Features(templateCrop, z);  // 127 x 127 BGR -> [1, 96, 8, 8]
//   net.Features(searchCrop, x);    // 255 x 255 BGR -> [1, 96, 16, 16]
//   ScoreMap map;
//   net.Correlate(z, x, map);

#include <opencv2/core/mat.hpp>
#include <opencv2/dnn.hpp>
#include <string>

// The crops' sides and the head's grid.
constexpr int kTemplateSide = 127;
constexpr int kSearchSide = 255;
constexpr int kScoreCells = 15;
constexpr int kCellStride = 16;  // search-crop pixels from one cell's point to the next
constexpr int kFeatureChannels = 96;
constexpr int kTemplateCells = 8;  // template features a side
constexpr int kSearchCells = 16;   // search features a side

// The head's answer for one search crop, each kScoreCells x kScoreCells CV_32F.
struct ScoreMap {
  cv::Mat score;  // 0..1: how likely the cell's point holds the target
  cv::Mat left;   // distances from the cell's point to the box's edges, search-crop pixels
  cv::Mat top;
  cv::Mat right;
  cv::Mat bottom;
};

// The files in a model folder.
constexpr const char* kBackboneFile = "nanotrack_backbone.onnx";
constexpr const char* kHeadFile = "nanotrack_head.opencv46.onnx";

class SiameseNetwork {
 public:
  // Reads both graphs from folder and checks what they give for blank crops;
  // 0, or -1 with the reason (the file named) in problem.
  int Load(const std::string& folder, std::string* problem);
  bool Loaded() const { return loaded_; }
  // Features of a square BGR crop (8-bit, kTemplateSide or kSearchSide a side)
  // into features; 0 or -1.
  int Features(const cv::Mat& crop, cv::Mat& features);
  // The head over template and search features; 0 or -1.
  int Correlate(const cv::Mat& templ, const cv::Mat& search, ScoreMap& map);

 private:
  cv::dnn::Net backbone_;
  cv::dnn::Net head_;
  bool loaded_ = false;
};
