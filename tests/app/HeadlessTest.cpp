#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "ChildProcess.h"

namespace {

using namespace std::chrono_literals;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// Retried every second, the missing source is said once a minute, not every time.
TEST(Headless, MissingSequenceIsSaidOnceAndSigtermEndsTheRun) {
  const std::string dir = ::testing::TempDir() + "headless_missing";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/Ini_parameters.par") << "data_path = no/such/%04d.png\n";
  ChildProcess orbivex({ORBIVEX_BINARY, "--headless"}, dir);
  const std::string output = orbivex.Read(3500ms);
  EXPECT_EQ(Count(output, "Failed to open Image Sequence!"), 1u) << output;
  orbivex.Signal(SIGTERM);
  EXPECT_EQ(orbivex.WaitEnding(1500ms), 0);
}

TEST(Headless, BadOptionIsRefused) {
  ChildProcess orbivex({ORBIVEX_BINARY, "--headless", "--bogus"}, ".");
  const std::string output = orbivex.Read(5000ms);
  EXPECT_EQ(orbivex.WaitEnding(2000ms), 2);
  EXPECT_NE(output.find("Usage: orbivex"), std::string::npos);
}

TEST(Headless, MalformedWalksAreRefused) {
  for (const char* walk : {"10", "10.5,2", "10,2,7", "100000,-100000,9", "720,0,9", "0,-360"}) {
    ChildProcess orbivex({ORBIVEX_BINARY, "--headless", "--walk", walk}, ".");
    const std::string output = orbivex.Read(5000ms);
    EXPECT_EQ(orbivex.WaitEnding(2000ms), 2) << walk;
    EXPECT_NE(output.find("--walk"), std::string::npos) << walk << ": " << output;
  }
  ChildProcess windowed({ORBIVEX_BINARY, "--walk", "10,2"}, ".");
  const std::string output = windowed.Read(5000ms);
  EXPECT_EQ(windowed.WaitEnding(2000ms), 2);
  EXPECT_NE(output.find("--walk needs --headless"), std::string::npos) << output;
}

// Without a head the walk waits; the run still ends at once on SIGTERM.
TEST(Headless, AWalkWaitingForTheHeadEndsWithTheRun) {
  const std::string dir = ::testing::TempDir() + "headless_walk";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/Ini_parameters.par") << "data_path = no/such/%04d.png\nCAN_interface = slcan:/no/such/tty\n";
  ChildProcess orbivex({ORBIVEX_BINARY, "--headless", "--walk", "-90,5,9"}, dir);
  std::string output;  // running once the capture thread has tried its source
  for (int i = 0; i < 50 && output.find("Failed to open Image Sequence!") == std::string::npos; ++i) {
    output += orbivex.Read(200ms);
  }
  orbivex.Signal(SIGTERM);
  EXPECT_EQ(orbivex.WaitEnding(2500ms), 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "/measured_data"));
}

TEST(Headless, WithoutADisplayTheWindowIsRefusedAndHeadlessSuggested) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
  ChildProcess orbivex({ORBIVEX_BINARY}, ".");
  const std::string output = orbivex.Read(5000ms);
  EXPECT_EQ(orbivex.WaitEnding(2000ms), 2);
  EXPECT_NE(output.find("no display"), std::string::npos) << output;
  EXPECT_NE(output.find("--headless"), std::string::npos) << output;
}

// A parameter "file" that is a device, a pipe or a folder is named and not
// read; the run goes on with the defaults and still stops on SIGTERM.
TEST(Headless, ParametersThatAreNoFileAreNamedAndTheRunStillStops) {
  const std::string dir = ::testing::TempDir() + "headless_params";
  std::filesystem::create_directories(dir + "/folder");
  const std::string fifo = dir + "/fifo";
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path, says;
  } cases[] = {
      {"/dev/zero", "orbivex: parameter file /dev/zero: is a device; running on the built-in defaults"},
      {fifo, "orbivex: parameter file " + fifo + ": is a pipe; running on the built-in defaults"},
      {dir + "/folder", "orbivex: parameter file " + dir + "/folder: is a directory"},
      {dir + "/none.par", "orbivex: parameter file " + dir + "/none.par: No such file or directory"},
  };
  for (const auto& c : cases) {
    ChildProcess orbivex({ORBIVEX_BINARY, "--headless", "--params", c.path}, dir);
    std::string output;
    for (int i = 0; i < 25 && output.find(c.says) == std::string::npos; ++i) output += orbivex.Read(200ms);
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
    EXPECT_EQ(Count(output, "parameter file"), 1u) << "said once: " << output;
    orbivex.Signal(SIGTERM);
    EXPECT_EQ(orbivex.WaitEnding(2500ms), 0) << c.path;
  }
  ::unlink(fifo.c_str());
}

// A CAN endpoint that cannot be opened and a trace file that cannot be
// written are named once at once (the endpoint again only every ten tries).
TEST(Headless, EndpointsThatCannotBeUsedAreNamed) {
  const std::string dir = ::testing::TempDir() + "headless_endpoints";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/Ini_parameters.par") << "data_path = no/such/%04d.png\nCAN_interface = slcan:/no/such/tty\n";
  setenv("ORBIVEX_TRACE", "file:/no/such/folder/trace.log", 1);
  ChildProcess orbivex({ORBIVEX_BINARY, "--headless"}, dir);
  unsetenv("ORBIVEX_TRACE");
  const std::string output = orbivex.Read(3500ms);
  orbivex.Signal(SIGTERM);
  EXPECT_EQ(orbivex.WaitEnding(2500ms), 0);
  EXPECT_EQ(Count(output,
                  "orbivex: cannot open the CAN endpoint slcan:/no/such/tty: No such file or directory; "
                  "retrying every second"),
            1u)
      << output;
  EXPECT_EQ(Count(output, "cannot write the trace file /no/such/folder/trace.log: No such file or directory"), 1u)
      << output;
}

// A stop request that comes while the modules are still starting, and a
// hang-up, run the orderly shutdown: exit code 0, not death by the signal.
TEST(Headless, EarlyStopRequestsAndHangUpEndTheRunInOrder) {
  const std::string dir = ::testing::TempDir() + "headless_signals";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/Ini_parameters.par") << "data_path = no/such/%04d.png\n";
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    ChildProcess orbivex({ORBIVEX_BINARY, "--headless"}, dir);
    ASSERT_TRUE(orbivex.WaitForBlockedSignals({SIGTERM, SIGINT, SIGHUP}, 5000ms));
    orbivex.Signal(signal);
    EXPECT_EQ(orbivex.WaitEnding(5000ms), 0) << strsignal(signal);
  }
  ChildProcess running({ORBIVEX_BINARY, "--headless"}, dir);
  std::string output;
  for (int i = 0; i < 25 && output.find("Failed to open Image Sequence!") == std::string::npos; ++i)
    output += running.Read(200ms);
  running.Signal(SIGHUP);
  EXPECT_EQ(running.WaitEnding(2500ms), 0) << output;
}

// Standard output that nobody reads any more fails the write at "End of
// Sequence"; the run goes on and stops in order.
TEST(Headless, AClosedOutputPipeDoesNotEndTheRun) {
  const std::string dir = ::testing::TempDir() + "headless_pipe";
  std::filesystem::create_directories(dir + "/img");
  for (int i = 1; i <= 3; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/img/%04d.png", i);
    cv::imwrite(dir + name, cv::Mat(48, 64, CV_8UC3, cv::Scalar(40 * i, 80, 120)));
  }
  std::ofstream(dir + "/Ini_parameters.par") << "data_path = img/%04d.png\n";
  ChildProcess orbivex({ORBIVEX_BINARY, "--headless"}, dir, /*stdoutNobodyReads=*/true);
  orbivex.Read(3000ms);  // the three frames and the end of the sequence
  orbivex.Signal(SIGTERM);
  EXPECT_EQ(orbivex.WaitEnding(2500ms), 0) << "141 would be death by SIGPIPE";
}

}  // namespace
