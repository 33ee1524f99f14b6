// The learned mode's network files: what the vendored graphs answer for one
// fixed pair of crops, how a missing, damaged or wrong file is named, and
// that the head OpenCV 4.6 reads is made again, byte for byte, by its script.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "Tracker/SiameseNetwork.h"

namespace fs = std::filesystem;

namespace {

// The tests read this folder but write nothing into it; those that spoil or make files work in a
// temporary copy.
const std::string kModels = ORBIVEX_SOURCE_MODEL_DIR;

// The crops the golden answer was taken for (tests/Tracker/data/siamese_golden.txt).
cv::Mat Pattern(int n, int shift) {
  // The crops come from whole-number arithmetic alone, so they are the same on each run. The shift
  // changes the first two channels, wrapped at 256, and leaves the rings of the third alone. Any
  // change here makes the golden record invalid.
  cv::Mat img(n, n, CV_8UC3);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const int dx = x - n / 2, dy = y - n / 2;
      img.at<cv::Vec3b>(y, x) = {static_cast<uchar>((x * 7 + y * 3 + shift) % 256),
                                 static_cast<uchar>((x * y / 5 + shift) % 256),
                                 static_cast<uchar>((dx * dx + dy * dy) / 9 % 256)};
    }
  }
  return img;
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ModelFolder : public ::testing::Test {
 protected:
  // The folder is emptied first because copy_file throws when its target exists. This also lets a
  // test call SetUp again to get back to undamaged files.
  void SetUp() override {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const char* name : {kBackboneFile, kHeadFile}) fs::copy_file(fs::path(kModels) / name, dir_ / name);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The process number keeps test processes running side by side from deleting each other's
  // folder.
  fs::path dir_ = fs::path(::testing::TempDir()) / ("siamese_models_" + std::to_string(getpid()));
};

}  // namespace

// Template and search crops each pass through the backbone, and the head correlates the two
// feature sets into the score and distance maps.
TEST(SiameseNetworkTest, AnswersAFixedCropAsTheGoldenRecordSays) {
  SiameseNetwork net;
  std::string problem;
  ASSERT_EQ(net.Load(kModels, &problem), 0) << problem;
  cv::Mat z, x;
  ASSERT_EQ(net.Features(Pattern(kTemplateSide, 0), z), 0);
  ASSERT_EQ(net.Features(Pattern(kSearchSide, 64), x), 0);
  ScoreMap map;
  ASSERT_EQ(net.Correlate(z, x, map), 0);

  std::ifstream golden(std::string(ORBIVEX_TEST_DATA_DIR) + "/siamese_golden.txt");
  ASSERT_TRUE(golden) << "no golden record";
  std::string line;
  while (golden.peek() == '#') std::getline(golden, line);
  // The record holds the maps in this order, each row by row, so the order of the list and of the
  // loops is part of its format.
  for (const cv::Mat* m : {&map.score, &map.left, &map.top, &map.right, &map.bottom}) {
    for (int i = 0; i < kScoreCells; ++i) {
      for (int j = 0; j < kScoreCells; ++j) {
        double want = 0;
        ASSERT_TRUE(golden >> want);
        // Scores to a thousandth, distances to a hundredth of a pixel.
        EXPECT_NEAR(m->at<float>(i, j), want, m == &map.score ? 1e-3 : 1e-2) << "cell " << i << "," << j;
      }
    }
  }
}

TEST_F(ModelFolder, NamesAMissingDamagedOrWrongFileAndRefusesToRun) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> spoil;
    std::string named;
  };
  // The last case copies a readable graph over the head, so it can only be caught by checking what
  // the graph is, not whether it parses.
  const Case cases[] = {
      {"missing head", [](const fs::path& d) { fs::remove(d / kHeadFile); },
       std::string("cannot read the model file ")},
      {"damaged backbone",
       [](const fs::path& d) { std::ofstream(d / kBackboneFile, std::ios::binary | std::ios::trunc) << "not a graph"; },
       std::string("is not a graph")},
      {"the backbone given as the head",
       [](const fs::path& d) { fs::copy_file(d / kBackboneFile, d / kHeadFile, fs::copy_options::overwrite_existing); },
       std::string("is not the tracking head")},
  };
  for (const Case& c : cases) {
    // This undoes the previous case's damage; otherwise the damaged backbone would be tried with
    // the head still missing.
    SetUp();
    c.spoil(dir_);
    SiameseNetwork net;
    std::string problem;
    EXPECT_EQ(net.Load(dir_.string(), &problem), -1) << c.what;
    EXPECT_NE(problem.find(c.named), std::string::npos) << c.what << ": " << problem;
    EXPECT_NE(problem.find(dir_.string()), std::string::npos) << c.what << ": " << problem;
    // A failed load must leave the network unusable: it reports itself as not loaded and refuses
    // to compute features.
    EXPECT_FALSE(net.Loaded());
    cv::Mat features;
    EXPECT_EQ(net.Features(Pattern(kTemplateSide, 0), features), -1) << c.what;
  }
}

TEST_F(ModelFolder, TheScriptMakesTheCheckedInHeadAgain) {
  // The new head is written to the temporary folder, so the checked-in one stays as the reference.
  const fs::path made = dir_ / "made.onnx";
  const std::string command =
      "/usr/bin/python3 " + kModels + "/make-opencv46-head.py " + kModels + "/nanotrack_head.onnx " + made.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // The comparison is made inside EXPECT_TRUE so that a mismatch prints the message and not two
  // binary files.
  EXPECT_TRUE(Bytes(made) == Bytes(fs::path(kModels) / kHeadFile)) << "the script no longer makes the checked-in head";
}
