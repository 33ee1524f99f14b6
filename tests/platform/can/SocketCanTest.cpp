// SocketCAN frame conversion; this machine's kernel may have no SocketCAN, so
// only opening a bad name is checked against the system.
#include <gtest/gtest.h>

#include "platform/can/CanEndpointFactory.h"
#include "platform/can/SocketCan.h"

namespace {

TEST(SocketCan, ConvertsFramesBothWays) {
  CanFrame standard;
  standard.id = 0x6DF;
  standard.length = 3;
  standard.data[0] = 1;
  standard.data[1] = 2;
  standard.data[2] = 3;
  can_frame raw = ToSocketCan(standard);
  EXPECT_EQ(raw.can_id, 0x6DFu);
  EXPECT_EQ(raw.can_dlc, 3);
  EXPECT_EQ(raw.data[2], 3);

  CanFrame extended;
  extended.id = 0x1234ABCD;
  extended.extended = true;
  extended.remote = true;
  extended.length = 2;
  raw = ToSocketCan(extended);
  EXPECT_EQ(raw.can_id, 0x1234ABCDu | CAN_EFF_FLAG | CAN_RTR_FLAG);

  CanFrame back;
  ASSERT_TRUE(FromSocketCan(raw, back));
  EXPECT_EQ(back.id, 0x1234ABCDu);
  EXPECT_TRUE(back.extended && back.remote);
  EXPECT_EQ(back.length, 2);

  can_frame wide{};
  wide.can_id = 0x123;
  wide.can_dlc = 15;  // a classic DLC above 8 still means 8 bytes
  wide.data[7] = 0x77;
  ASSERT_TRUE(FromSocketCan(wide, back));
  EXPECT_EQ(back.length, 8);
  EXPECT_EQ(back.data[7], 0x77);
  EXPECT_FALSE(back.extended || back.remote);

  can_frame error{};
  error.can_id = CAN_ERR_FLAG | 0x4;
  EXPECT_FALSE(FromSocketCan(error, back));
}

TEST(SocketCan, BadInterfaceNamesDoNotOpen) {
  EXPECT_EQ(OpenSocketCanEndpoint(""), nullptr);
  EXPECT_EQ(OpenSocketCanEndpoint("an-interface-name-far-too-long"), nullptr);
  EXPECT_EQ(OpenCanEndpoint("orbivexnone0"), nullptr);
}

}  // namespace
