// The control thread: driver choice, open retries, the receive loop with its
// reopen and stop, the transmit hook around Open and Close, the walk's pass,
// and the whole path over SLCAN on a pseudo-terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "head/ControlThread.h"
#include "head/HeadMessages.h"
#include "head/HeadState.h"
#include "settings/ParameterSet.h"
#include "testkit/Pty.h"
#include "tests/head/TestBus.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the scripted driver does and saw; shared with the control thread.
struct FakeBus {
  std::atomic<int> opensToFail{0};  // -1: fail for ever
  std::atomic<int> opens{0};
  std::atomic<int> closes{0};
  std::atomic<int> receives{0};
  std::atomic<int> failReceiveAt{-1};  // this receive returns -1
  std::atomic<int> receiveMs{0};       // how long a receive takes
  std::atomic<uint16_t> syncToDeliver{0};
  std::atomic<int> sends{0};
  std::atomic<int> sendsDuringReceive{0};
  std::atomic<bool> inReceive{false};
  std::atomic<bool> closing{false};
  std::atomic<bool> sendOverlappedClose{false};
  std::atomic<bool> deleted{false};
  std::atomic<int> lastPort{0};
  std::atomic<int> lastSpeed{0};
  std::atomic<int> walkPasses{0};
} bus;

class FakeDriver : public CANHWDriver {
 public:
  ~FakeDriver() override { bus.deleted = true; }
  int Open(int port, int speed) override {
    bus.lastPort = port;
    bus.lastSpeed = speed;
    ++bus.opens;
    int fail = bus.opensToFail;
    if (fail != 0) {
      if (fail > 0) --bus.opensToFail;
      return -1;
    }
    open_ = true;
    return 0;
  }
  int Close() override {
    bus.closing = true;
    std::this_thread::sleep_for(5ms);
    ++bus.closes;
    open_ = false;
    bus.closing = false;
    return 0;
  }
  int Receive(int timeoutMs, CANMessage& message) override {
    EXPECT_EQ(timeoutMs, 200);
    int n = bus.receives++;
    bus.inReceive = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(bus.receiveMs.load()));
    bus.inReceive = false;
    if (n == bus.failReceiveAt) return -1;
    if (uint16_t sync = bus.syncToDeliver.exchange(0)) {
      message = Frame(MSG_SYNC, {static_cast<uint8_t>(sync), static_cast<uint8_t>(sync >> 8)});
      return 1;
    }
    return 0;
  }
  int Send(const CANMessage&) override {
    if (bus.closing) bus.sendOverlappedClose = true;
    if (bus.inReceive) ++bus.sendsDuringReceive;
    ++bus.sends;
    return 0;
  }
};

std::unique_ptr<CANHWDriver> MakeFake(int) { return std::make_unique<FakeDriver>(); }

std::atomic<int> requestedAzimuth{0}, requestedElevation{0};

template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit = 5000ms) {
  auto deadline = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

class ControlThread : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetBusState();
    ResetParameters();
    new (&bus) FakeBus();
    SetDriverFactory(&MakeFake);
  }
  void TearDown() override {
    StopControlThread();
    SetDriverFactory(nullptr);
    RegisterCalibrationWalk({});
    RegisterTransmitHook(nullptr);
    ResetParameters();
    ResetBusState();
  }
};

TEST_F(ControlThread, RetriesTheOpenEverySecondAndStopsPromptly) {
  bus.opensToFail = -1;
  parameters.CAN_port = 3;
  parameters.CAN_speed = 250;
  StartControlThread();
  ASSERT_TRUE(Eventually([] { return bus.opens == 1; }));
  auto first = Clock::now();
  ASSERT_TRUE(Eventually([] { return bus.opens == 3; }));
  EXPECT_GE(Clock::now() - first, 1900ms);  // two waits of 1000 ms between three attempts
  EXPECT_EQ(bus.lastPort, 3);
  EXPECT_EQ(bus.lastSpeed, 250);
  // Nothing is sent while no driver is open.
  TransmitMessage(SyncAckMessage(1));
  EXPECT_EQ(bus.sends, 0);
  // Stopping right after an attempt ends the 1000 ms wait early.
  auto start = Clock::now();
  StopControlThread();
  EXPECT_LT(Clock::now() - start, 700ms);
  EXPECT_LE(bus.opens, 4);
  EXPECT_TRUE(bus.deleted);
  EXPECT_EQ(bus.closes, 0);
}

TEST_F(ControlThread, ReceivesDispatchesAndReopensAfterAReceiveFailure) {
  bus.opensToFail = 1;
  bus.failReceiveAt = 3;
  RegisterCalibrationWalk({.pass = [](CANMessage&, CANHWDriver&) { ++bus.walkPasses; }});
  StartControlThread();
  ASSERT_TRUE(Eventually([] { return bus.receives > 6; }));
  EXPECT_EQ(bus.opens, 3);  // one failure, the first open, the reopen
  EXPECT_EQ(bus.closes, 1);
  bus.syncToDeliver = 0x4321;
  ASSERT_TRUE(Eventually([] { return headState.syncValue == 0x4321; }));
  TransmitMessage(SyncAckMessage(1));
  EXPECT_EQ(bus.sends, 1);
  StopControlThread();
  EXPECT_EQ(bus.closes, 2);
  EXPECT_TRUE(bus.deleted);
  EXPECT_EQ(bus.walkPasses, bus.receives);  // one walk pass per receive, the failed one included
  TransmitMessage(SyncAckMessage(1));
  EXPECT_EQ(bus.sends, 1);
}

TEST_F(ControlThread, StopDuringAReceiveStillDispatchesItsMessage) {
  bus.receiveMs = 150;
  StartControlThread();
  ASSERT_TRUE(Eventually([] { return bus.inReceive.load(); }));
  bus.syncToDeliver = 0x0777;
  StopControlThread();
  EXPECT_EQ(headState.syncValue, 0x0777);
  EXPECT_TRUE(bus.deleted);
}

TEST_F(ControlThread, SendsPassDuringReceivesButNeverOverlapAClose) {
  bus.receiveMs = 20;
  bus.failReceiveAt = 2;
  StartControlThread();
  std::atomic<bool> done{false};
  std::thread sender([&] {
    while (!done) TransmitMessage(SyncAckMessage(1));
  });
  // Keep the driver cycling through Close and Open while the sender runs.
  for (int cycle = 0; cycle < 5; ++cycle) {
    int closes = bus.closes;
    ASSERT_TRUE(Eventually([&] { return bus.closes > closes; }));
    bus.failReceiveAt = bus.receives + 2;
  }
  done = true;
  sender.join();
  StopControlThread();
  EXPECT_FALSE(bus.sendOverlappedClose);
  EXPECT_GT(bus.sendsDuringReceive, 0);  // no lock is held across the receive
}

TEST_F(ControlThread, RealPositionAndRotationRequest) {
  headState.realAzimuth = 2048 * 0.043945;
  headState.realElevation = 5;
  RealPositionTexts texts = ShowRealPosition();
  EXPECT_EQ(texts.azimuth, "90.00");
  EXPECT_EQ(texts.elevation, "5.00");

  EXPECT_EQ(RequestRotation(-5, 10), -1);  // no walk registered
  RegisterCalibrationWalk({.request = [](double azimuth, double elevation) {
    requestedAzimuth = static_cast<int>(azimuth);
    requestedElevation = static_cast<int>(elevation);
  }});
  EXPECT_EQ(RequestRotation(-5, 10), 0);
  EXPECT_EQ(requestedAzimuth, -5);
  EXPECT_EQ(requestedElevation, 10);
}

// The real drivers and libraries over SLCAN: the device parameter picks the driver.
class ControlThreadOverSlcan : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetBusState();
    ResetParameters();
    ASSERT_TRUE(pty.Valid());
    link.PointAt(pty);
    parameters.CAN_interface = link.Name();
    parameters.CAN_port = 0;
    parameters.CAN_speed = 125;
  }
  void TearDown() override {
    StopControlThread();
    RegisterTransmitHook(nullptr);
    ResetParameters();
    ResetBusState();
  }
  void ExpectWritten(Pty& on, const std::string& expected) { EXPECT_EQ(on.Read(expected.size()), expected); }
  Pty pty;
  PtyLink link;
};

TEST_F(ControlThreadOverSlcan, DevicePicksTheDriver) {
  struct Case {
    int device;
    const char* opening;
  };
  // Kvaser runs at CAN_speed (125 kbit/s = S4); Canlab always at 1000 (S8).
  for (Case c : {Case{2, "C\rS4\rO\r"}, Case{0, "C\rS8\rO\r"}, Case{1, "C\rS8\rO\r"}, Case{3, "C\rS8\rO\r"}}) {
    SCOPED_TRACE(c.device);
    parameters.CAN_device = c.device;
    StartControlThread();
    ExpectWritten(pty, c.opening);
    StopControlThread();
    ExpectWritten(pty, "C\r");
  }
}

TEST_F(ControlThreadOverSlcan, MessagesBothWaysAndAnAdapterThatComesBack) {
  parameters.CAN_device = 2;
  StartControlThread();
  ExpectWritten(pty, "C\rS4\rO\r");
  pty.Write("t35023412\r");
  ASSERT_TRUE(Eventually([] { return headState.syncValue == 0x1234; }));
  TransmitMessage(SyncAckMessage(headState.syncValue));
  ExpectWritten(pty, "t35123412\r");
  // A head-control message is answered on the bus.
  pty.Write(
      "t2011"
      "00\r");
  ExpectWritten(pty, "t201104\r");

  link.Unplug();
  pty.Close();
  // Frames sent while the adapter is away are dropped without blocking.
  for (int i = 0; i < 50; ++i) TransmitMessage(SyncAckMessage(1));
  Pty replugged;
  ASSERT_TRUE(replugged.Valid());
  link.PointAt(replugged);
  ExpectWritten(replugged, "C\rS4\rO\r");
  replugged.Write("t35022222\r");
  ASSERT_TRUE(Eventually([] { return headState.syncValue == 0x2222; }));
  TransmitMessage(SyncAckMessage(0x2222));
  ExpectWritten(replugged, "t35122222\r");
}

TEST_F(ControlThreadOverSlcan, RetriesUntilTheAdapterAppears) {
  // The adapter is plugged in at the configured path while the thread retries; the
  // parameters are not written while the thread reads them.
  PtyLink late;
  parameters.CAN_interface = late.Name();
  parameters.CAN_device = 2;
  StartControlThread();
  std::this_thread::sleep_for(300ms);
  late.PointAt(pty);
  ExpectWritten(pty, "C\rS4\rO\r");
}

}  // namespace
