/*
 * Checks the text line made from a frame and a time in microseconds: seconds with six decimals,
 * the interface, then the ID in 3 hexadecimal digits, or 8 when extended, and the data.
 */
#include <gtest/gtest.h>

#include "tools/headsim/CandumpLog.h"

namespace {

TEST(CandumpLog, LinesAsTheStandardToolsWriteThem) {
  CanFrame report{0x6DF, false, false, 7, {0x14, 0x00, 0xF6, 0xFF, 0x0A, 0x0F, 0x0A}};
  EXPECT_EQ(FormatCandumpLine(1436509053850870, "slcan0", report), "(1436509053.850870) slcan0 6DF#1400F6FF0A0F0A");
  CanFrame close{0x68E, false, false, 0, {}};
  EXPECT_EQ(FormatCandumpLine(12500000, "can0", close), "(12.500000) can0 68E#");
  CanFrame extended{0x1234ABCD, true, false, 1, {0xFF}};
  EXPECT_EQ(FormatCandumpLine(1000000, "can0", extended), "(1.000000) can0 1234ABCD#FF");
}

}  // namespace
