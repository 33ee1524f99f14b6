// Arbitrary bytes as either graph of the learned mode's network, beside the
// vendored other one: reading the folder must never crash nor let an
// exception out; a folder that reads must also run on blank crops.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "Tracker/SiameseNetwork.h"

namespace fs = std::filesystem;

namespace {

// A folder of this process's with the vendored graphs, one of which each input replaces.
fs::path Folder(const char* name) {
  fs::path dir = fs::temp_directory_path() / ("fuzz_models_" + std::string(name) + std::to_string(getpid()));
  if (!fs::exists(dir)) {
    fs::create_directories(dir);
    for (const char* file : {kBackboneFile, kHeadFile})
      fs::copy_file(fs::path(ORBIVEX_SOURCE_MODEL_DIR) / file, dir / file, fs::copy_options::overwrite_existing);
  }
  return dir;
}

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
  static const fs::path head = Folder("head"), backbone = Folder("backbone");
  Try(head, kHeadFile, data, size);
  Try(backbone, kBackboneFile, data, size);
  return 0;
}
