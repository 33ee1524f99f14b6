// The tracker's CAN link as processes on an SLCAN pseudo-terminal: a link that
// vanishes mid-run is said at once and again when it is back, a head that
// leaves after its close was acknowledged is not a lost link, and a second
// tracker refuses the link the first one holds, naming it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ChildProcess.h"
#include "testkit/Pty.h"

namespace {

using namespace std::chrono_literals;

class CanLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_);
    link_.PointAt(adapter_);
    std::ofstream(dir_ + "/Ini_parameters.par") << "data_path = no/such/%04d.png\n"
                                                << "CAN_interface = " << link_.Name() << "\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // What `process` prints until `expected` shows (or the time is up).
  static std::string ReadUntil(ChildProcess& process, const std::string& expected, std::chrono::milliseconds limit) {
    std::string output;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (output.find(expected) == std::string::npos && std::chrono::steady_clock::now() < end)
      output += process.Read(100ms);
    return output;
  }

  // Whether the adapter's far end receives `expected` within the time.
  static bool Receives(Pty& pty, const std::string& expected, std::chrono::milliseconds limit) {
    std::string seen;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (seen.find(expected) == std::string::npos && std::chrono::steady_clock::now() < end) seen += pty.Read(1, 50);
    return seen.find(expected) != std::string::npos;
  }

  std::string dir_ = ::testing::TempDir() + "can_link_" + std::to_string(getpid());
  Pty adapter_;
  PtyLink link_;
};

TEST_F(CanLinkTest, ALostLinkIsSaidAndItsReturnToo) {
  ASSERT_TRUE(adapter_.Valid());
  ChildProcess orbivex({ORBIVEX_BINARY, "--headless"}, dir_);
  ASSERT_TRUE(Receives(adapter_, "O\r", 20000ms)) << orbivex.Read(100ms);

  link_.Unplug();
  adapter_.Close();  // the adapter unplugged: its pseudo-terminal is gone
  const std::string lost = ReadUntil(orbivex, "is lost", 5000ms);
  EXPECT_NE(lost.find("orbivex: the CAN link " + link_.Name() + " is lost ("), std::string::npos) << lost;
  EXPECT_NE(lost.find("reports are dropped until it is back"), std::string::npos) << lost;

  Pty replugged;  // plugged in again, the link follows it
  link_.PointAt(replugged);
  const std::string back = ReadUntil(orbivex, "is back", 5000ms);
  EXPECT_NE(back.find("orbivex: the CAN link " + link_.Name() + " is back after "), std::string::npos) << back;
  EXPECT_TRUE(Receives(replugged, "O\r", 3000ms)) << "not on the bus again";
  orbivex.Signal(SIGTERM);
  EXPECT_EQ(orbivex.WaitEnding(3000ms), 0);
}

TEST_F(CanLinkTest, AHeadThatLeavesAfterTheAcknowledgedCloseIsNoLostLink) {
  ASSERT_TRUE(adapter_.Valid());
  ChildProcess orbivex({ORBIVEX_BINARY, "--headless"}, dir_);
  ASSERT_TRUE(Receives(adapter_, "O\r", 20000ms)) << orbivex.Read(100ms);
  adapter_.Write("t68E0\r");  // the head's close
  ASSERT_TRUE(Receives(adapter_, "t6DE101\r", 3000ms)) << "the close was not acknowledged: " << orbivex.Read(100ms);
  link_.Unplug();
  adapter_.Close();  // the head leaves the bus at once
  const ChildProcess::Ending ending = orbivex.WaitEnding(5000ms);
  EXPECT_EQ(ending, 0);
  EXPECT_EQ(ending.output.find("is lost"), std::string::npos) << ending.output;
}

TEST_F(CanLinkTest, ASecondTrackerRefusesTheBusyLink) {
  ASSERT_TRUE(adapter_.Valid());
  ChildProcess first({ORBIVEX_BINARY, "--headless"}, dir_);
  ASSERT_TRUE(Receives(adapter_, "O\r", 20000ms)) << first.Read(100ms);
  ChildProcess second({ORBIVEX_BINARY, "--headless"}, dir_);
  const std::string said = ReadUntil(second, "busy", 10000ms);
  EXPECT_NE(said.find("orbivex: cannot open the CAN endpoint " + link_.Name() + ": Device or resource busy"),
            std::string::npos)
      << said;
  // The first keeps the link: what the bus sends reaches it alone.
  second.Signal(SIGTERM);
  EXPECT_EQ(second.WaitEnding(3000ms), 0);
  first.Signal(SIGTERM);
  EXPECT_EQ(first.WaitEnding(3000ms), 0);
  EXPECT_TRUE(Receives(adapter_, "C\r", 2000ms)) << "the first tracker closed the channel";
}

}  // namespace
