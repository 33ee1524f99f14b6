#pragma once
// Shared fixtures of the calibration tests: a private working directory per
// test (the calibration addresses its folders relative to it) and a sink that
// collects the message boxes.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/MessageSink.h"

class CalibrationDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "orbivex_calib_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    SetMessageSink([this](const std::string& text) { messages_.push_back(text); });
  }
  void TearDown() override {
    SetMessageSink(nullptr);
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  static void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::absolute(path).parent_path());
    std::ofstream(path) << text;
  }
  static std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Files of folder whose names start with prefix.
  static std::vector<std::filesystem::path> FilesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
    }
    return found;
  }

  std::filesystem::path previous_;
  std::filesystem::path dir_;
  std::vector<std::string> messages_;
};
