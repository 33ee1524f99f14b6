// The operator window as a real process on a virtual X display: SIGTERM and
// SIGINT close it as the close box does. The CAN adapter is a pseudo-terminal
// standing in for a serial adapter, so the test sees the bus opened once the
// window runs and closed again by the shutdown sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ChildProcess.h"
#include "testkit/Pty.h"

namespace {

using namespace std::chrono_literals;

// Xvfb on the first free display; it names the display it took.
class VirtualDisplay {
 public:
  VirtualDisplay()
      : server_({"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"}, ".") {
    std::string output;
    for (int i = 0; i < 100 && name_.empty(); ++i) {
      output += server_.Read(100ms);
      for (size_t end; (end = output.find('\n')) != std::string::npos; output.erase(0, end + 1)) {
        const std::string line = output.substr(0, end);
        if (!line.empty() && std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isdigit(c); }))
          name_ = ":" + line;
      }
    }
  }
  ~VirtualDisplay() {
    server_.Signal(SIGTERM);
    server_.WaitExit(3000ms);
  }
  const std::string& Name() const { return name_; }

 private:
  ChildProcess server_;
  std::string name_;
};

// Adds what the adapter's far end receives to `seen` until `expected` follows
// position `from` in it (or the time is up); where it begins, or npos.
size_t ReceiveUntil(Pty& pty, std::string& seen, const std::string& expected, size_t from,
                    std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (seen.find(expected, from) == std::string::npos && std::chrono::steady_clock::now() < end)
    seen += pty.Read(1, 50);
  return seen.find(expected, from);
}

// The stop signal, and the one repeated every 10 ms until the process has
// gone (0: none): a repeated stop request during the shutdown is absorbed.
struct Stop {
  int first, repeated;
};

void PrintTo(const Stop& s, std::ostream* os) { *os << strsignal(s.first) << ", repeated " << s.repeated; }

class WindowSignalTest : public ::testing::TestWithParam<Stop> {};

TEST_P(WindowSignalTest, ClosesTheWindowThroughTheShutdownSequence) {
  VirtualDisplay display;
  ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
  Pty adapter;
  ASSERT_TRUE(adapter.Valid());
  // Held open, so that what the tracker writes last is still read after it has gone.
  UniqueFd keepOpen(::open(adapter.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(keepOpen.Valid());
  const std::string dir =
      ::testing::TempDir() + "window_signal_" + std::to_string(GetParam().first) + std::to_string(GetParam().repeated);
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/Ini_parameters.par") << "data_path = no/such/%04d.png\n"
                                             << "CAN_interface = slcan:" << adapter.SlavePath() << "\n";
  setenv("DISPLAY", display.Name().c_str(), 1);
  unsetenv("QT_QPA_PLATFORM");
  unsetenv("WAYLAND_DISPLAY");
  ChildProcess orbivex({ORBIVEX_BINARY}, dir);

  std::string bus;
  const size_t busOn = ReceiveUntil(adapter, bus, "O\r", 0, 20000ms);
  ASSERT_NE(busOn, std::string::npos) << "the window never put the adapter on the bus: " << bus << "\n"
                                      << orbivex.Read(100ms);
  orbivex.Signal(GetParam().first);
  int code = -1;
  for (int i = 0; i < 150 && GetParam().repeated != 0 && (code = orbivex.WaitExit(10ms)) == -1; ++i)
    orbivex.Signal(GetParam().repeated);
  const ChildProcess::Ending ending =
      code == -1 ? orbivex.WaitEnding(1500ms) : ChildProcess::Ending{code, orbivex.Read(1000ms)};
  EXPECT_EQ(ending, 0);
  EXPECT_NE(ReceiveUntil(adapter, bus, "C\r", busOn, 1000ms), std::string::npos)
      << "the adapter was not closed: " << bus << "\n"
      << ending.output;
}

// A stop signal in the first moments of start-up, before the window is up,
// waits for it and closes it as later ones do (it ended the process, 143).
TEST(WindowSignalAtStartTest, AStopSignalDuringStartUpClosesTheWindowOnceUp) {
  VirtualDisplay display;
  ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
  const std::string dir = ::testing::TempDir() + "window_signal_start";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/Ini_parameters.par") << "data_path = no/such/%04d.png\n";
  setenv("DISPLAY", display.Name().c_str(), 1);
  unsetenv("QT_QPA_PLATFORM");
  unsetenv("WAYLAND_DISPLAY");
  ChildProcess orbivex({ORBIVEX_BINARY}, dir);
  ASSERT_TRUE(orbivex.WaitForBlockedSignals({SIGHUP, SIGINT, SIGTERM}, 5000ms));
  orbivex.Signal(SIGTERM);
  EXPECT_EQ(orbivex.WaitEnding(20000ms), 0);
}

std::string SignalName(int signal) { return signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "SIGINT"; }

INSTANTIATE_TEST_SUITE_P(Signals, WindowSignalTest,
                         ::testing::Values(Stop{SIGTERM, 0}, Stop{SIGINT, 0}, Stop{SIGHUP, 0}, Stop{SIGTERM, SIGTERM},
                                           Stop{SIGINT, SIGTERM}),
                         [](const auto& info) {
                           return SignalName(info.param.first) +
                                  (info.param.repeated ? "ThenRepeated" + SignalName(info.param.repeated) : "");
                         });

}  // namespace
