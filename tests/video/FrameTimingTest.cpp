/*
 * Checks the list of frame durations and the timemeasure.txt written from it. The file goes to the
 * current directory, so each test changes directory first and returns at its end. The list belongs
 * to the process and no test clears it; the first test expects exactly its own four values and
 * therefore needs a process in which nothing was appended before.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
    // The old text is longer than the new, so writing over it without truncation would leave a
    // visible rest.
    old << "stale line that must disappear\nand another\nand a third\n";
  }
  AppendFrameDuration(1.5);
  AppendFrameDuration(12.3456789);
  AppendFrameDuration(100);
  ASSERT_EQ(WriteTimingFile(), 0);
  // Values carry six significant digits: 12.3456789 becomes 12.3457, while 100 gets no decimal
  // point.
  EXPECT_EQ(ReadFile("timemeasure.txt"), "1.5\n12.3457\n100\n");
  AppendFrameDuration(0.000125);
  ASSERT_EQ(WriteTimingFile(), 0);
  // Writing does not empty the list, so the second file repeats the first three values before the
  // new one.
  EXPECT_EQ(ReadFile("timemeasure.txt"), "1.5\n12.3457\n100\n0.000125\n");
  EXPECT_EQ(FrameDurations().size(), 4u);
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
}

// A service that runs for months holds, and writes, only the last durations.
TEST(FrameTiming, HoldsAndWritesABoundedWindow) {
  const auto dir = std::filesystem::temp_directory_path() / ("orbivex_timing_window_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  // Ten values more than the window holds push out 0 to 9, so the oldest left is 10. They also
  // displace whatever earlier tests appended.
  for (size_t i = 0; i < kHeldFrameDurations + 10; ++i) AppendFrameDuration(static_cast<double>(i));
  const std::vector<double> held = FrameDurations();
  ASSERT_EQ(held.size(), kHeldFrameDurations);
  EXPECT_EQ(held.front(), 10.0);
  EXPECT_EQ(held.back(), static_cast<double>(kHeldFrameDurations + 9));
  ASSERT_EQ(WriteTimingFile(), 0);
  std::ifstream in("timemeasure.txt");
  size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  EXPECT_EQ(lines, kHeldFrameDurations);
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
}

TEST(FrameTiming, UnwritableDirectoryOrFullDiskIsReportedWithTheReason) {
  const auto previous = std::filesystem::current_path();
  // No ordinary file can be created in /proc, even by root, so the test does not depend on the
  // user's permissions.
  std::filesystem::current_path("/proc");
  std::string why;
  EXPECT_EQ(WriteTimingFile(&why), -1);
  EXPECT_FALSE(why.empty());
  // A full disk: the file is /dev/full, which refuses every write with ENOSPC.
  const auto dir = std::filesystem::temp_directory_path() / ("orbivex_timing_full_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::create_symlink("/dev/full", dir / "timemeasure.txt");
  std::filesystem::current_path(dir);
  AppendFrameDuration(2.5);
  why.clear();
  EXPECT_EQ(WriteTimingFile(&why), -1);
  // Opening /dev/full succeeds, so this reason can only come from the writing itself.
  EXPECT_EQ(why, std::strerror(ENOSPC));
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
}

}  // namespace
