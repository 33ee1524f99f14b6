// The canlib- and USB2CAN-style libraries over SLCAN on pseudo-terminals: what
// they write to the adapter, what they deliver, and an adapter that vanishes
// and comes back under the same name, and the link record the operator's
// status line reads.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/can/CanChannel.h"
#include "platform/can/CanEndpoint.h"
#include "platform/can/Canlib.h"
#include "platform/can/Usb2Can.h"
#include "testkit/Pty.h"

namespace {

// Gives each test a new pseudo-terminal behind a link. The library calls take no device name, so
// the link's name has to be set before a test opens a channel or adapter.
class CanLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Valid());
    link.PointAt(pty);
    SetCanInterfaceName(link.Name());
  }
  void TearDown() override { SetCanInterfaceName(""); }
  void ExpectWritten(Pty& on, const std::string& expected) { EXPECT_EQ(on.Read(expected.size()), expected); }

  Pty pty;
  PtyLink link;
};

TEST_F(CanLibraries, CanlibChannelOverSlcan) {
  canInitializeLibrary();
  int h = canOpenChannel(0, canOPEN_STANDARD_ONLY);
  ASSERT_GE(h, 0);
  EXPECT_EQ(canSetBusParams(h, canBITRATE_62K, 0, 0, 0, 0, 0), canERR_PARAM);  // no such SLCAN rate
  EXPECT_EQ(canSetBusParams(h, canBITRATE_250K, 0, 0, 0, 0, 0), canOK);
  EXPECT_EQ(canBusOn(h), canOK);
  uint8_t out[8] = {0x34, 0x12};
  EXPECT_EQ(canWrite(h, 0x351, out, 2, 0), canOK);
  // A standard identifier has 11 bits, so 0x7FF is the highest, and a classic frame carries at
  // most 8 bytes. Both refused writes must leave no trace in the text checked below.
  EXPECT_EQ(canWrite(h, 0x800, out, 2, 0), canERR_PARAM);
  EXPECT_EQ(canWrite(h, 0x351, out, 9, 0), canERR_PARAM);
  // Close, bit rate 5 (250 kbit/s) and open come first. The frame is then "t", identifier 351,
  // length 2 and the bytes 34 12.
  ExpectWritten(pty, "C\rS5\rO\rt35123412\r");

  // Extended and remote frames do not pass a standard-only channel.
  pty.Write("T000001121AA\rr1120\rt11220008\r");
  long id = 0;
  uint8_t data[8] = {};
  unsigned dlc = 0, flags = 0;
  unsigned long time = 0;
  // One read passes over the two unwanted frames and returns the third: "t11220008" is identifier
  // 112, length 2, bytes 00 08.
  ASSERT_EQ(canReadWait(h, &id, data, &dlc, &flags, &time, 3000), canOK);
  EXPECT_EQ(id, 0x112);
  EXPECT_EQ(dlc, 2u);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(data[1], 0x08);
  // The frames passed over must not turn up in a later read either.
  EXPECT_EQ(canReadWait(h, &id, data, &dlc, &flags, &time, 50), canERR_NOMSG);

  EXPECT_EQ(canBusOff(h), canOK);
  EXPECT_EQ(canClose(h), canOK);
  EXPECT_EQ(canClose(h), canERR_INVHANDLE);
  EXPECT_EQ(canWrite(h, 0x351, out, 2, 0), canERR_INVHANDLE);
  ExpectWritten(pty, "C\r");
  // The released handle is used again.
  int again = canOpenChannel(0, canOPEN_STANDARD_ONLY);
  EXPECT_EQ(again, h);
  canClose(again);
}

TEST_F(CanLibraries, CanlibReopensAVanishedAdapterOnceItIsBack) {
  canInitializeLibrary();
  int h = canOpenChannel(0, canOPEN_STANDARD_ONLY);
  ASSERT_GE(h, 0);
  ASSERT_EQ(canSetBusParams(h, canBITRATE_1M, 0, 0, 0, 0, 0), canOK);
  ASSERT_EQ(canBusOn(h), canOK);
  ExpectWritten(pty, "C\rS8\rO\r");

  link.Unplug();
  pty.Close();
  long id = 0;
  uint8_t data[8] = {};
  unsigned dlc = 0, flags = 0;
  unsigned long time = 0;
  // While the adapter is away reads time out, writes are dropped at once.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(canReadWait(h, &id, data, &dlc, &flags, &time, 50), canERR_NOMSG);
  EXPECT_EQ(canWrite(h, 0x351, data, 2, 0), canERR_TXFAILED);

  Pty replugged;
  ASSERT_TRUE(replugged.Valid());
  link.PointAt(replugged);
  // No frame is waiting, so this read still reports no message, but by its end the channel has
  // reopened the adapter, as the commands checked next show.
  EXPECT_EQ(canReadWait(h, &id, data, &dlc, &flags, &time, 50), canERR_NOMSG);
  ExpectWritten(replugged, "C\rS8\rO\r");  // bit rate and bus state restored
  EXPECT_EQ(canWrite(h, 0x351, data, 2, 0), canOK);
  ExpectWritten(replugged, "t35120000\r");
  replugged.Write(
      "t6901"
      "02\r");
  ASSERT_EQ(canReadWait(h, &id, data, &dlc, &flags, &time, 3000), canOK);
  EXPECT_EQ(id, 0x690);
  canClose(h);
}

TEST_F(CanLibraries, LinkRecordCountsFramesErrorsAndConnection) {
  // The counters may already hold frames from earlier tests in the same process, so the checks
  // below compare differences with this snapshot, not absolute values.
  const CanLinkStats before = CanLinkStatistics();
  EXPECT_FALSE(before.connected);
  canInitializeLibrary();
  int h = canOpenChannel(0, canOPEN_STANDARD_ONLY);
  ASSERT_GE(h, 0);
  EXPECT_FALSE(CanLinkStatistics().connected);  // open, not yet on the bus
  ASSERT_EQ(canBusOn(h), canOK);
  EXPECT_TRUE(CanLinkStatistics().connected);
  EXPECT_EQ(CanLinkStatistics().name, link.Name());

  uint8_t data[8] = {};
  ASSERT_EQ(canWrite(h, 0x351, data, 2, 0), canOK);
  ASSERT_EQ(canWrite(h, 0x352, data, 2, 0), canOK);
  pty.Write("T000001121AA\rt11220008\r");  // the extended frame does not pass
  long id = 0;
  unsigned dlc = 0, flags = 0;
  unsigned long time = 0;
  ASSERT_EQ(canReadWait(h, &id, data, &dlc, &flags, &time, 3000), canOK);
  CanLinkStats now = CanLinkStatistics();
  EXPECT_EQ(now.framesOut - before.framesOut, 2u);
  // The extended frame is left out of framesIn and, as the next check shows, is not an error.
  EXPECT_EQ(now.framesIn - before.framesIn, 1u);
  EXPECT_EQ(now.errors, before.errors);

  // The adapter goes away: one error, not connected, until it is back.
  link.Unplug();
  pty.Close();
  // To the caller a lost adapter looks like a quiet bus; only the link record tells the two apart.
  EXPECT_EQ(canReadWait(h, &id, data, &dlc, &flags, &time, 50), canERR_NOMSG);
  now = CanLinkStatistics();
  EXPECT_FALSE(now.connected);
  EXPECT_EQ(now.errors - before.errors, 1u);
  Pty replugged;
  ASSERT_TRUE(replugged.Valid());
  link.PointAt(replugged);
  EXPECT_EQ(canReadWait(h, &id, data, &dlc, &flags, &time, 50), canERR_NOMSG);
  EXPECT_TRUE(CanLinkStatistics().connected);
  canClose(h);
  // Closing is enough to end the connection in the record, even without canBusOff first.
  EXPECT_FALSE(CanLinkStatistics().connected);
}

TEST_F(CanLibraries, CanlibRefusesMissingAdaptersAndBadArguments) {
  SetCanInterfaceName("slcan:/nonexistent/tty");
  canInitializeLibrary();
  EXPECT_EQ(canOpenChannel(0, canOPEN_STANDARD_ONLY), canERR_NOTFOUND);
  // The adapter is still missing here, so canERR_PARAM shows that bad arguments are reported ahead
  // of canERR_NOTFOUND.
  EXPECT_EQ(canOpenChannel(-1, canOPEN_STANDARD_ONLY), canERR_PARAM);
  EXPECT_EQ(canOpenChannel(0, 0x100), canERR_PARAM);
  EXPECT_EQ(canBusOn(1234), canERR_INVHANDLE);
  EXPECT_EQ(canSetBusParams(1234, canBITRATE_1M, 0, 0, 0, 0, 0), canERR_INVHANDLE);
}

// Open, send, receive and close take no handle: they act on the adapter that the calling thread
// selected, so selecting must come before opening. Preparing gives a positive handle, or 0 for a
// device text it cannot use, such as "x".
TEST_F(CanLibraries, Usb2CanAdapterOverSlcan) {
  int handle = USB2CAN_PrepareAdapterEx(0, "0");
  ASSERT_GT(handle, 0);
  EXPECT_EQ(USB2CAN_PrepareAdapterEx(0, "x"), 0);
  USB2CAN_SelectActualAdapter(handle);
  ASSERT_TRUE(USB2CAN_Open(1000, USB2CAN_MODE_STANDARD, nullptr, 0));
  // The rate is given in kbit/s: 1000 becomes the SLCAN command S8.
  ExpectWritten(pty, "C\rS8\rO\r");

  USB2CAN_Message record{};
  EXPECT_FALSE(USB2CAN_GetCANMessage(&record));
  // Fetching a message takes no time-out, so waiting is a separate step, and a wait that ran out
  // is seen only by the fetch that follows.
  USB2CAN_WaitForRxMessage(50);
  EXPECT_FALSE(USB2CAN_GetCANMessage(&record));
  pty.Write("t68F101\r");
  USB2CAN_WaitForRxMessage(3000);
  ASSERT_TRUE(USB2CAN_GetCANMessage(&record));
  EXPECT_EQ(record.id, 0x68F);
  EXPECT_EQ(record.length, 1);
  EXPECT_EQ(record.data[0], 0x01);

  // Cleared so that nothing from the received message goes out with the new one.
  record = USB2CAN_Message{};
  record.id = 0x6DE;
  record.length = 1;
  record.data[0] = 1;
  EXPECT_TRUE(USB2CAN_SendCANMessage(record));
  ExpectWritten(pty, "t6DE101\r");
  // Another thread has selected no adapter of its own.
  std::thread([&] { EXPECT_FALSE(USB2CAN_SendCANMessage(record)); }).join();

  EXPECT_TRUE(USB2CAN_Close());
  USB2CAN_DestroyAdapter(handle);
  // The thread's selection does not outlive the adapter: after the destroy a send fails, though
  // this thread had selected it.
  EXPECT_FALSE(USB2CAN_SendCANMessage(record));
  ExpectWritten(pty, "C\r");
}

// A missing device shows up when the adapter is opened, which returns false.
TEST_F(CanLibraries, Usb2CanOpenFailsWithoutTheAdapter) {
  SetCanInterfaceName("slcan:/nonexistent/tty");
  int handle = USB2CAN_PrepareAdapterEx(0, "0");
  USB2CAN_SelectActualAdapter(handle);
  EXPECT_FALSE(USB2CAN_Open(1000, USB2CAN_MODE_STANDARD, nullptr, 0));
  USB2CAN_DestroyAdapter(handle);
  // The handle is stale by now; selecting it must do no harm, and opening fails again.
  USB2CAN_SelectActualAdapter(handle);
  EXPECT_FALSE(USB2CAN_Open(1000, USB2CAN_MODE_STANDARD, nullptr, 0));
}

}  // namespace
