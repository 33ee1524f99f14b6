// Each adapter driver against a recording stand-in of its library: the calls,
// their order and arguments, and the driver's results.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "head/CANCanlab.h"
#include "head/CANKvaser.h"
#include "tests/head/TestBus.h"

namespace {

using Calls = std::vector<std::string>;

Calls calls;

// Chosen over the template when there are no arguments, so the text is stored as it is and not
// read as a format.
void Record(const char* call) { calls.emplace_back(call); }

template <typename... Args>
void Record(const char* format, Args... args) {
  // snprintf cuts off longer text, so the buffer must hold the longest call, the record dump of
  // USB2CAN_SendCANMessage.
  char buf[160];
  std::snprintf(buf, sizeof buf, format, args...);
  calls.emplace_back(buf);
}

std::string Bytes(const uint8_t* data, int n) {
  std::string text;
  // Room for a space, two hex digits and the terminator.
  char buf[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", data[i]);
    text += buf;
  }
  return text;
}

// What the stand-ins answer.
struct Script {
  // The defaults make every step of an open succeed. Canlib then hands out handle 0, which must
  // count as a valid handle, and the USB2CAN side hands out 7.
  int openChannel = 0;
  int setBusParams = 0;
  int busOn = 0;
  int readWait = 0;
  long readId = 0;
  unsigned readDlc = 0;
  int write = 0;
  int prepare = 7;
  bool open = true;
  std::vector<bool> getMessage;  // successive answers of USB2CAN_GetCANMessage
  USB2CAN_Message record{};
  bool send = true;
} script;

// Eight different bytes, so a shifted, missing or surplus byte shows in the result.
const uint8_t kPayload[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

// The entries are matched by position, so their order must follow the members of CanlibFunctions.
const CanlibFunctions recordingCanlib{
    [] { Record("canInitializeLibrary()"); },
    [](int channel, int flags) {
      Record("canOpenChannel(%d, %d)", channel, flags);
      return script.openChannel;
    },
    [](int h) {
      Record("canClose(%d)", h);
      return 0;
    },
    [](int h, long freq, unsigned a, unsigned b, unsigned c, unsigned d, unsigned e) {
      Record("canSetBusParams(%d, %ld, %u, %u, %u, %u, %u)", h, freq, a, b, c, d, e);
      return script.setBusParams;
    },
    [](int h) {
      Record("canBusOn(%d)", h);
      return script.busOn;
    },
    [](int h) {
      Record("canBusOff(%d)", h);
      return 0;
    },
    [](int h, long* id, void* msg, unsigned* dlc, unsigned* flag, unsigned long* time, unsigned long timeout) {
      Record("canReadWait(%d, %lu)", h, timeout);
      *id = script.readId;
      // Writes all eight bytes whatever length is reported, so the tests can see whether the
      // driver drops those beyond it.
      std::memcpy(msg, kPayload, 8);
      *dlc = script.readDlc;
      *flag = 0;
      *time = 0;
      return script.readWait;
    },
    [](int h, long id, void* msg, unsigned dlc, unsigned flag) {
      Record("canWrite(%d, 0x%lX, [%s], %u, %u)", h, id, Bytes(static_cast<uint8_t*>(msg), dlc).c_str(), dlc, flag);
      return script.write;
    },
};

const Usb2CanFunctions recordingUsb2Can{
    [](int mode, const char* adapter) {
      Record("USB2CAN_PrepareAdapterEx(%d, \"%s\")", mode, adapter);
      return script.prepare;
    },
    [](int h) { Record("USB2CAN_SelectActualAdapter(%d)", h); },
    [](int rate, int mode, USB2CAN_ReceiveCallback callback, int options) {
      Record("USB2CAN_Open(%d, %d, %s, %d)", rate, mode, callback ? "callback" : "null", options);
      if (callback) callback();  // the driver's callback must be harmless
      return script.open;
    },
    [] {
      Record("USB2CAN_Close()");
      return true;
    },
    [](int h) { Record("USB2CAN_DestroyAdapter(%d)", h); },
    [](USB2CAN_Message* record) {
      Record("USB2CAN_GetCANMessage()");
      // Each poll uses up the front answer, and an empty list means no message, so a test scripts
      // just the polls it needs.
      bool found = !script.getMessage.empty() && script.getMessage.front();
      if (!script.getMessage.empty()) script.getMessage.erase(script.getMessage.begin());
      if (found) *record = script.record;
      return found;
    },
    [](int timeout) { Record("USB2CAN_WaitForRxMessage(%d)", timeout); },
    [](USB2CAN_Message record) {
      // Dumps the whole record and not just the payload, so fields the driver should leave at zero
      // are compared too.
      const auto* raw = reinterpret_cast<const uint8_t*>(&record);
      Record("USB2CAN_SendCANMessage(%s)", Bytes(raw, sizeof record).c_str());
      return script.send;
    },
};

class Drivers : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    script = Script{};
  }
  // Returns the log and empties it, so each check covers the calls since the previous one.
  Calls Take() { return std::exchange(calls, {}); }
};

TEST_F(Drivers, KvaserInitialisesTwiceAndDestroysQuietly) {
  auto driver = std::make_unique<CANKvaser>(recordingCanlib);
  EXPECT_EQ(Take(), (Calls{"canInitializeLibrary()", "canInitializeLibrary()"}));
  // No channel was opened, so the destructor has nothing to release.
  driver.reset();
  EXPECT_EQ(Take(), Calls{});
}

TEST_F(Drivers, KvaserOpensAtTheBitRateOfTheTable) {
  // Speeds in kbit/s with the canlib code expected for each. The last three are not in the
  // driver's table and fall back to -1, the code for 1000.
  const std::pair<int, long> speeds[] = {{50, -7},  {62, -6},   {83, -8}, {100, -5}, {125, -4}, {250, -3},
                                         {500, -2}, {1000, -1}, {0, -1},  {20, -1},  {800, -1}};
  for (auto [speed, code] : speeds) {
    SCOPED_TRACE(speed);
    CANKvaser driver(recordingCanlib);
    // Drops the constructor's calls and anything logged when the previous round's driver was
    // destroyed while open.
    Take();
    EXPECT_EQ(driver.Open(2, speed), 0);
    char expected[64];
    std::snprintf(expected, sizeof expected, "canSetBusParams(0, %ld, 0, 0, 0, 0, 0)", code);
    EXPECT_EQ(Take(), (Calls{"canOpenChannel(2, 1)", expected, "canBusOn(0)"}));
  }
}

TEST_F(Drivers, KvaserAcceptsAnyChannelHandleAndReleasesItOnClose) {
  CANKvaser driver(recordingCanlib);
  Take();
  // Handle 3 differs from port 1, so a later call that used the port in place of the handle would
  // show.
  script.openChannel = 3;
  EXPECT_EQ(driver.Open(1, 125), 0);
  EXPECT_EQ(Take(), (Calls{"canOpenChannel(1, 1)", "canSetBusParams(3, -4, 0, 0, 0, 0, 0)", "canBusOn(3)"}));
  EXPECT_EQ(driver.Close(), 0);
  EXPECT_EQ(Take(), (Calls{"canBusOff(3)", "canClose(3)"}));
  // A second close succeeds without touching the library, as the handle has already been given up.
  EXPECT_EQ(driver.Close(), 0);
  EXPECT_EQ(Take(), Calls{});
}

TEST_F(Drivers, KvaserOpenFailures) {
  struct Case {
    const char* name;
    int port, openChannel, setBusParams, busOn;
    Calls calls;
  };
  // A negative port is refused before any library call. Once a channel is open, a later failure
  // must close it again, and canBusOff is not called because the bus never went on.
  const Case cases[] = {
      {"negative port", -1, 0, 0, 0, {}},
      {"no channel", 0, canERR_NOTFOUND, 0, 0, {"canOpenChannel(0, 1)"}},
      {"bus parameters refused",
       0,
       4,
       canERR_PARAM,
       0,
       {"canOpenChannel(0, 1)", "canSetBusParams(4, -1, 0, 0, 0, 0, 0)", "canClose(4)"}},
      {"bus on refused",
       0,
       0,
       0,
       canERR_NOTFOUND,
       {"canOpenChannel(0, 1)", "canSetBusParams(0, -1, 0, 0, 0, 0, 0)", "canBusOn(0)", "canClose(0)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CANKvaser driver(recordingCanlib);
    Take();
    script.openChannel = c.openChannel;
    script.setBusParams = c.setBusParams;
    script.busOn = c.busOn;
    EXPECT_EQ(driver.Open(c.port, 0), -1);
    EXPECT_EQ(Take(), c.calls);
    // Not open: nothing reaches the library.
    CANMessage m;
    EXPECT_EQ(driver.Receive(200, m), -1);
    EXPECT_EQ(driver.Send(Frame(0x351, {1, 2})), -1);
    EXPECT_EQ(driver.Close(), 0);
    EXPECT_EQ(Take(), Calls{});
  }
}

TEST_F(Drivers, KvaserReceivesAndSends) {
  CANKvaser driver(recordingCanlib);
  ASSERT_EQ(driver.Open(0, 500), 0);
  Take();
  // Filled beforehand, so a receive that finds nothing can be seen to leave the caller's message
  // alone.
  CANMessage m = Frame(0x7FF, {9});
  script.readWait = canERR_NOMSG;
  EXPECT_EQ(driver.Receive(200, m), 0);
  EXPECT_EQ(FrameText(m), "7FF [1] 09");  // untouched

  script.readWait = canOK;
  script.readId = 0x12345;  // only the low 16 bits are kept
  script.readDlc = 3;
  EXPECT_EQ(driver.Receive(200, m), 1);
  EXPECT_EQ(FrameText(m), "2345 [3] 11 22 33");
  EXPECT_EQ(m.GetByte(3), 0);
  // A length above 8 still counts as a received message, but it arrives with length 0 and cleared
  // data.
  script.readDlc = 9;
  EXPECT_EQ(driver.Receive(50, m), 1);
  EXPECT_EQ(FrameText(m), "2345 [0]");
  EXPECT_EQ(m.GetByte(0), 0);
  EXPECT_EQ(Take(), (Calls{"canReadWait(0, 200)", "canReadWait(0, 200)", "canReadWait(0, 50)"}));

  EXPECT_EQ(driver.Send(Frame(0x6DF, {0x14, 0, 0xF6, 0xFF, 0x0A, 0x0F, 0x0A})), 0);
  script.write = canERR_TXFAILED;
  EXPECT_EQ(driver.Send(Frame(0x351, {})), -1);
  EXPECT_EQ(Take(), (Calls{"canWrite(0, 0x6DF, [14 00 F6 FF 0A 0F 0A], 7, 0)", "canWrite(0, 0x351, [], 0, 0)"}));
}

TEST_F(Drivers, CanlabOpensAdapterZeroWhateverThePortAndSpeed) {
  // Unlike the Kvaser driver, this one accepts even a negative port, since port and speed are both
  // ignored.
  for (auto [port, speed] : {std::pair{0, 0}, std::pair{5, 125}, std::pair{-1, 1000}}) {
    CANCanlab driver(recordingUsb2Can);
    EXPECT_EQ(driver.Open(port, speed), 0);
    EXPECT_EQ(Take(), (Calls{"USB2CAN_PrepareAdapterEx(0, \"0\")", "USB2CAN_SelectActualAdapter(7)",
                             "USB2CAN_Open(1000, 1, callback, 0)"}));
    EXPECT_EQ(driver.Close(), 0);
    // The adapter is selected again before the close, because USB2CAN_Close takes no handle.
    EXPECT_EQ(Take(), (Calls{"USB2CAN_SelectActualAdapter(7)", "USB2CAN_Close()", "USB2CAN_DestroyAdapter(7)"}));
    EXPECT_EQ(driver.Close(), 0);
  }
  EXPECT_EQ(Take(), Calls{});
}

TEST_F(Drivers, CanlabFailedOpenDestroysTheAdapter) {
  {
    CANCanlab driver(recordingUsb2Can);
    script.open = false;
    // A failed open destroys the adapter at once and must forget its handle, or the destructor
    // would destroy it a second time.
    EXPECT_EQ(driver.Open(0, 0), -1);
    EXPECT_EQ(Take(), (Calls{"USB2CAN_PrepareAdapterEx(0, \"0\")", "USB2CAN_SelectActualAdapter(7)",
                             "USB2CAN_Open(1000, 1, callback, 0)", "USB2CAN_DestroyAdapter(7)"}));
    CANMessage m;
    EXPECT_EQ(driver.Receive(200, m), -1);
    EXPECT_EQ(driver.Send(Frame(0x351, {1, 2})), -1);
  }
  EXPECT_EQ(Take(), Calls{});  // the destructor has nothing left to destroy
  {
    CANCanlab driver(recordingUsb2Can);
    script.open = true;
    // Left open on purpose: the destructor at the end of this block destroys the adapter without
    // calling USB2CAN_Close first.
    driver.Open(0, 0);
    Take();
  }
  EXPECT_EQ(Take(), Calls{"USB2CAN_DestroyAdapter(7)"});
}

TEST_F(Drivers, CanlabPollsOnceAndConvertsRecords) {
  CANCanlab driver(recordingUsb2Can);
  ASSERT_EQ(driver.Open(0, 0), 0);
  Take();
  CANMessage m;
  // Two empty polls give the full sequence: poll, wait up to the timeout, poll once more, then
  // report 0 for no message.
  script.getMessage = {false, false};
  EXPECT_EQ(driver.Receive(200, m), 0);
  EXPECT_EQ(Take(), (Calls{"USB2CAN_SelectActualAdapter(7)", "USB2CAN_GetCANMessage()", "USB2CAN_WaitForRxMessage(200)",
                           "USB2CAN_GetCANMessage()"}));

  script.record.id = 0x0112;
  script.record.length = 2;
  std::memcpy(script.record.data, kPayload, 8);
  // The message turns up at the poll after the wait; further down a single true answer delivers it
  // at the first poll.
  script.getMessage = {false, true};
  EXPECT_EQ(driver.Receive(200, m), 1);
  EXPECT_EQ(FrameText(m), "112 [2] 11 22");
  script.getMessage = {true};
  script.record.length = 12;
  EXPECT_EQ(driver.Receive(200, m), 1);
  EXPECT_EQ(FrameText(m), "112 [0]");
  Take();

  script.send = false;  // a failed transmission cannot be seen
  EXPECT_EQ(driver.Send(Frame(0x6DE, {0x01})), 0);
  // The dump follows memory order, so the identifier 0x6DE appears low byte first as DE 06, which
  // holds on little-endian machines.
  EXPECT_EQ(Take(), (Calls{"USB2CAN_SelectActualAdapter(7)",
                           "USB2CAN_SendCANMessage(DE 06 00 00 00 00 00 00 00 00 00 00 01 00 00 01 00 00 00 00 00 00 "
                           "00 00 00 00 00 00 00 00 00 00 00 00 00 00)"}));
}

}  // namespace
