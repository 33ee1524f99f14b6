#include "Tracker/SiameseNetwork.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

bool HasShape(const cv::Mat& m, int channels, int cells) {
  return m.dims == 4 && m.size[0] == 1 && m.size[1] == channels && m.size[2] == cells && m.size[3] == cells &&
         m.type() == CV_32F;
}

// A graph file read whole: the importer would otherwise take an unreadable
// path and a damaged file alike as an exception with the library's own text.
int ReadGraph(const std::string& path, cv::dnn::Net& net, std::string* problem) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *problem = "cannot read the model file " + path;
    return -1;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  try {
    net = cv::dnn::readNetFromONNX(bytes.data(), bytes.size());
  } catch (const std::exception&) {
    net = cv::dnn::Net();
  }
  if (net.empty()) {
    *problem = "the model file " + path + " is not a graph OpenCV's dnn module can read";
    return -1;
  }
  net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
  return 0;
}

// The channel of a [1, C, n, n] blob as an n x n matrix sharing its data.
cv::Mat Plane(const cv::Mat& blob, int channel) {
  return cv::Mat(blob.size[2], blob.size[3], CV_32F, const_cast<float*>(blob.ptr<float>(0, channel)));
}

}  // namespace

int SiameseNetwork::Load(const std::string& folder, std::string* problem) {
  loaded_ = false;
  const std::filesystem::path dir(folder);
  if (ReadGraph((dir / kBackboneFile).string(), backbone_, problem) != 0 ||
      ReadGraph((dir / kHeadFile).string(), head_, problem) != 0)
    return -1;
  // A graph of another network reads as well; blank crops show what it gives.
  loaded_ = true;
  cv::Mat z, x;
  ScoreMap map;
  if (Features(cv::Mat(kTemplateSide, kTemplateSide, CV_8UC3, cv::Scalar::all(0)), z) != 0 ||
      Features(cv::Mat(kSearchSide, kSearchSide, CV_8UC3, cv::Scalar::all(0)), x) != 0 ||
      !HasShape(z, kFeatureChannels, kTemplateCells) || !HasShape(x, kFeatureChannels, kSearchCells)) {
    *problem = "the model file " + (dir / kBackboneFile).string() + " is not the tracking backbone";
    loaded_ = false;
    return -1;
  }
  if (Correlate(z, x, map) != 0) {
    *problem = "the model file " + (dir / kHeadFile).string() + " is not the tracking head";
    loaded_ = false;
    return -1;
  }
  return 0;
}

int SiameseNetwork::Features(const cv::Mat& crop, cv::Mat& features) {
  if (!loaded_ || crop.empty() || crop.type() != CV_8UC3) return -1;
  try {
    backbone_.setInput(cv::dnn::blobFromImage(crop));
    // The output blob is the network's own buffer, overwritten by the next call.
    features = backbone_.forward().clone();
  } catch (const std::exception&) {
    return -1;
  }
  return 0;
}

int SiameseNetwork::Correlate(const cv::Mat& templ, const cv::Mat& search, ScoreMap& map) {
  if (!loaded_) return -1;
  std::vector<cv::Mat> out;
  try {
    head_.setInput(templ, "input1");
    head_.setInput(search, "input2");
    head_.forward(out, std::vector<cv::String>{"output1", "output2"});
  } catch (const std::exception&) {
    return -1;
  }
  if (out.size() != 2 || !HasShape(out[0], 2, kScoreCells) || !HasShape(out[1], 4, kScoreCells)) return -1;
  // Softmax over the two logits: the target's share.
  cv::Mat background = Plane(out[0], 0), target = Plane(out[0], 1);
  cv::Mat e;
  cv::exp(background - target, e);
  map.score = 1 / (1 + e);
  map.left = Plane(out[1], 0).clone();
  map.top = Plane(out[1], 1).clone();
  map.right = Plane(out[1], 2).clone();
  map.bottom = Plane(out[1], 3).clone();
  return 0;
}
