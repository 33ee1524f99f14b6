#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "video/FrameTiming.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(FrameTiming, FileListsEveryDurationAndIsRewritten) {
  const auto dir = std::filesystem::temp_directory_path() / "orbivex_timing_test";
  std::filesystem::create_directories(dir);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  {
    std::ofstream old("timemeasure.txt");
    old << "stale line that must disappear\nand another\nand a third\n";
  }
  AppendFrameDuration(1.5);
  AppendFrameDuration(12.3456789);
  AppendFrameDuration(100);
  ASSERT_EQ(WriteTimingFile(), 0);
  EXPECT_EQ(ReadFile("timemeasure.txt"), "1.5\n12.3457\n100\n");
  AppendFrameDuration(0.000125);
  ASSERT_EQ(WriteTimingFile(), 0);
  EXPECT_EQ(ReadFile("timemeasure.txt"), "1.5\n12.3457\n100\n0.000125\n");
  EXPECT_EQ(FrameDurations().size(), 4u);
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
}

TEST(FrameTiming, UnwritableDirectoryIsReported) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path("/proc");
  EXPECT_EQ(WriteTimingFile(), -1);
  std::filesystem::current_path(previous);
}

}  // namespace
