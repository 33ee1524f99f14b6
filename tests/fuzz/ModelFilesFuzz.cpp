// Arbitrary bytes as either graph of the learned mode's network, beside the
// vendored other one: reading the folder must never crash nor let an
// exception out; a folder that reads must also run on blank crops.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Tracker/SiameseNetwork.h"

namespace fs = std::filesystem;

namespace {

// This process's scratch folder, made unique by the system and removed when
// the run ends (libFuzzer leaves through exit once its time is up), with a
// folder for each graph holding the vendored pair, one of which each input
// replaces.
class Scratch {
 public:
  Scratch() {
    std::string name = (fs::temp_directory_path() / "fuzz_models_XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) __builtin_trap();
    root_ = name;
    for (const char* graph : {"head", "backbone"}) {
      fs::create_directories(root_ / graph);
      for (const char* file : {kBackboneFile, kHeadFile})
        fs::copy_file(fs::path(ORBIVEX_SOURCE_MODEL_DIR) / file, root_ / graph / file);
    }
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  fs::path Folder(const char* graph) const { return root_ / graph; }

 private:
  fs::path root_;
};

void Try(const fs::path& dir, const char* file, const uint8_t* data, size_t size) {
  std::ofstream(dir / file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  SiameseNetwork net;
  std::string problem;
  if (net.Load(dir.string(), &problem) != 0) {
    if (problem.empty() || net.Loaded()) __builtin_trap();
    return;
  }
  cv::Mat z, x;
  ScoreMap map;
  if (net.Features(cv::Mat(kTemplateSide, kTemplateSide, CV_8UC3, cv::Scalar::all(90)), z) != 0 ||
      net.Features(cv::Mat(kSearchSide, kSearchSide, CV_8UC3, cv::Scalar::all(90)), x) != 0 ||
      net.Correlate(z, x, map) != 0)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Scratch scratch;
  Try(scratch.Folder("head"), kHeadFile, data, size);
  Try(scratch.Folder("backbone"), kBackboneFile, data, size);
  return 0;
}
