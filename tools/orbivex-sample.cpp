// orbivex-sample: writes the bundled sample footage, a deterministic 704 x 576
// image sequence of a textured target moving over a textured background, in
// the layout of the reference sequences:
//
//   OUT/img/0001.png ...           the frames
//   OUT/frames.txt                 "img/0001.png", one frame per line
//   OUT/groundtruth_rect.txt       "333,269,40,40": x, y, width, height of the
//                                  target, top-left corner, 1-based pixels
//
// The footage stands for the camera of the simulated head's closed loop: a
// 32 mm x 24 mm sensor of 704 x 576 pixels behind a 68.18 mm lens (fx 1500 px,
// fy 1636.4 px), 0.038 deg a pixel sideways. The shipped Ini_parameters.par
// gives the tracker that focal length, so its angles are real degrees: the
// target swings 60 px (2.3 deg) sideways and 30 px (1.1 deg) up and down.
#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "platform/CommandLine.h"

namespace {

constexpr const char* kTool = "orbivex-sample";
constexpr int kWidth = 704;
constexpr int kHeight = 576;
constexpr int kTarget = 40;

cv::Mat Texture(cv::RNG& rng, int rows, int cols, double blur, int low, int high) {
  cv::Mat noise(rows, cols, CV_8UC1);
  rng.fill(noise, cv::RNG::UNIFORM, low, high);
  cv::GaussianBlur(noise, noise, cv::Size(0, 0), blur);
  cv::normalize(noise, noise, low, high, cv::NORM_MINMAX);
  cv::Mat colour;
  cv::cvtColor(noise, colour, cv::COLOR_GRAY2BGR);
  return colour;
}

// A four-quadrant target with a fine texture: a strong corner at its centre.
cv::Mat TargetPatch(cv::RNG& rng) {
  cv::Mat patch = Texture(rng, kTarget, kTarget, 1.2, 0, 90);
  const int h = kTarget / 2;
  patch(cv::Rect(0, 0, h, h)) += cv::Scalar::all(150);
  patch(cv::Rect(h, h, h, h)) += cv::Scalar::all(150);
  cv::rectangle(patch, cv::Rect(0, 0, kTarget, kTarget), cv::Scalar(20, 20, 200), 2);
  return patch;
}

cv::Point2d Centre(int frame, int frames) {
  const double t = 2 * std::numbers::pi * frame / frames;
  return {kWidth / 2.0 + 60 * std::sin(t), kHeight / 2.0 + 30 * std::sin(2 * t)};
}

// What the options fill in.
struct SampleOptions {
  std::string out = "sample";
  int frames = 150;
  bool help = false;
};

const ProgramOption<SampleOptions> kOptions[] = {
    {"out", 0, "DIR", "folder to write (default: sample)",
     [](const std::string& v, SampleOptions& o) {
       o.out = v;
       return std::string();
     }},
    {"frames", 0, "N", "number of frames, 2..9999 (default: 150)",
     [](const std::string& v, SampleOptions& o) {
       const auto n = ParseInteger(v, 2, 9999);
       if (!n) return "--frames needs a number of frames, 2..9999, not '" + v + "'";
       o.frames = static_cast<int>(*n);
       return std::string();
     }},
    {"help", 0, nullptr, nullptr,
     [](const std::string&, SampleOptions& o) {
       o.help = true;
       return std::string();
     },
     true},
};

std::string Usage() { return "Usage: orbivex-sample [--out DIR] [--frames N]\n" + OptionLines(kOptions, 16); }

}  // namespace

int main(int argc, char** argv) {
  SampleOptions options;
  const std::string problem = ReadOptions(argc, argv, kOptions, options);
  if (!problem.empty()) return UsageError(kTool, problem, Usage());
  if (options.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  const std::string& out = options.out;
  const int frames = options.frames;
  if (optind < argc) return UsageError(kTool, std::string("unexpected argument '") + argv[optind] + "'", Usage());
  std::error_code ec;
  std::filesystem::create_directories(out + "/img", ec);
  std::ofstream names(out + "/frames.txt"), truth(out + "/groundtruth_rect.txt");
  if (ec || !names || !truth) {
    std::fprintf(stderr, "orbivex-sample: cannot write into %s: %s\n", out.c_str(),
                 ec ? ec.message().c_str() : std::strerror(errno));
    return 1;
  }
  cv::RNG rng(20261214);
  const cv::Mat background = Texture(rng, kHeight, kWidth, 3.0, 40, 200);
  const cv::Mat target = TargetPatch(rng);
  for (int i = 0; i < frames; ++i) {
    cv::Mat frame = background.clone();
    const cv::Point2d c = Centre(i, frames);
    const int x = static_cast<int>(std::lround(c.x)) - kTarget / 2;
    const int y = static_cast<int>(std::lround(c.y)) - kTarget / 2;
    target.copyTo(frame(cv::Rect(x, y, kTarget, kTarget)));
    char name[32];
    std::snprintf(name, sizeof name, "img/%04d.png", i + 1);
    if (!cv::imwrite(out + "/" + name, frame)) {
      std::fprintf(stderr, "orbivex-sample: cannot write %s/%s\n", out.c_str(), name);
      return 1;
    }
    names << name << "\n";
    truth << x + 1 << "," << y + 1 << "," << kTarget << "," << kTarget << "\n";
  }
  names.close();
  truth.close();
  if (!names || !truth) {
    std::fprintf(stderr, "orbivex-sample: cannot write %s/%s\n", out.c_str(),
                 !names ? "frames.txt" : "groundtruth_rect.txt");
    return 1;
  }
  return 0;
}
