#pragma once
// Images for the search tests and benchmark: synthetic texture with known
// shifts, noise, and the recorded sequences under <data>/sequences/<name>/img (data
// from ORBIVEX_DATA_DIR, else the source tree's ../shared/data).

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

namespace search_images {

// Smooth random texture, grey repeated in three channels like the tracker's frames.
inline cv::Mat Textured(cv::Size size, int seed) {
  cv::Mat noise(size, CV_32F);
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::UNIFORM, 0.f, 1.f);
  cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.5);
  cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
  cv::Mat grey, frame;
  noise.convertTo(grey, CV_8U);
  cv::cvtColor(grey, frame, cv::COLOR_GRAY2BGR);
  return frame;
}

// Uniform noise of cn 8-bit channels, for comparing our derivatives and
// pyramids with the library's pixel by pixel.
inline cv::Mat RandomImage(cv::Size size, int cn, int seed) {
  cv::Mat image(size, CV_8UC(cn));
  cv::RNG rng(seed);
  rng.fill(image, cv::RNG::UNIFORM, 0, 256);
  return image;
}

// Every value of a equals b's.
inline bool Equal(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF) == 0; }

// frame moved by `shift`: Shifted(frame, d) at p + d shows frame at p.
inline cv::Mat Shifted(const cv::Mat& frame, cv::Point2f shift) {
  const cv::Matx23d move(1, 0, shift.x, 0, 1, shift.y);
  cv::Mat out;
  cv::warpAffine(frame, out, move, frame.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT_101);
  return out;
}

inline std::filesystem::path DataDirectory() {
  if (const char* env = std::getenv("ORBIVEX_DATA_DIR")) return env;
  return ORBIVEX_DEFAULT_DATA_DIR;
}

// Image files of every recorded sequence, each sorted by name; empty when the data is absent.
inline std::vector<std::vector<std::filesystem::path>> Sequences() {
  std::vector<std::vector<std::filesystem::path>> sequences;
  std::error_code ec;
  const auto root = DataDirectory() / "sequences";
  for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
    std::vector<std::filesystem::path> frames;
    for (const auto& file : std::filesystem::directory_iterator(entry.path() / "img", ec))
      if (file.is_regular_file()) frames.push_back(file.path());
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) sequences.push_back(std::move(frames));
  }
  std::sort(sequences.begin(), sequences.end());
  return sequences;
}

// A recorded frame as the tracker sees it: grey in three channels.
inline cv::Mat LoadFrame(const std::filesystem::path& file) {
  cv::Mat grey = cv::imread(file.string(), cv::IMREAD_GRAYSCALE), frame;
  if (!grey.empty()) cv::cvtColor(grey, frame, cv::COLOR_GRAY2BGR);
  return frame;
}

}  // namespace search_images
