#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ChildProcess.h"

namespace {

using namespace std::chrono_literals;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

TEST(Headless, MissingSequenceIsRetriedAndSigtermEndsTheRun) {
  const std::string dir = ::testing::TempDir() + "headless_missing";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/Ini_parameters.par") << "data_path = no/such/%04d.png\n";
  ChildProcess orbivex({ORBIVEX_BINARY, "--headless"}, dir);
  const std::string output = orbivex.Read(3500ms);
  EXPECT_GE(Count(output, "Failed to open Image Sequence!"), 2u) << output;
  EXPECT_LE(Count(output, "Failed to open Image Sequence!"), 4u) << output;
  orbivex.Signal(SIGTERM);
  EXPECT_EQ(orbivex.WaitExit(1500ms), 0);
}

TEST(Headless, BadOptionIsRefused) {
  ChildProcess orbivex({ORBIVEX_BINARY, "--headless", "--bogus"}, ".");
  const std::string output = orbivex.Read(5000ms);
  EXPECT_EQ(orbivex.WaitExit(2000ms), 2);
  EXPECT_NE(output.find("Usage: orbivex"), std::string::npos);
}

TEST(Headless, WithoutADisplayTheWindowIsRefusedAndHeadlessSuggested) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
  ChildProcess orbivex({ORBIVEX_BINARY}, ".");
  const std::string output = orbivex.Read(5000ms);
  EXPECT_EQ(orbivex.WaitExit(2000ms), 2);
  EXPECT_NE(output.find("no display"), std::string::npos) << output;
  EXPECT_NE(output.find("--headless"), std::string::npos) << output;
}

}  // namespace
