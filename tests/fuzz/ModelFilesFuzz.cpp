// Arbitrary bytes as either graph of the learned mode's network, beside the
// vendored other one: reading the folder must never crash nor let an
// exception out; a folder that reads must also run on blank crops.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Tracker/SiameseNetwork.h"
#include "tests/fuzz/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// The run's scratch folder, with a folder for each graph holding the
// vendored pair, one of which each input replaces.
struct ModelFolders {
  ScratchFolder scratch{"fuzz_models"};
  ModelFolders() {
    for (const char* graph : {"head", "backbone"}) {
      fs::create_directories(scratch.Path(graph));
      for (const char* file : {kBackboneFile, kHeadFile})
        fs::copy_file(fs::path(ORBIVEX_SOURCE_MODEL_DIR) / file, fs::path(scratch.Path(graph)) / file);
    }
  }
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
  static const ModelFolders folders;
  Try(folders.scratch.Path("head"), kHeadFile, data, size);
  Try(folders.scratch.Path("backbone"), kBackboneFile, data, size);
  return 0;
}
