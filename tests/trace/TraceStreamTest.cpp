/*
 * Checks which library calls the trace client makes on connect, message and disconnect, in what
 * order, and what text lies in the shared buffer at each send. The fixture empties the recorded
 * lists before each test, but the client's connection state lives outside it, so a test
 * disconnects at least as often as it connects.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "RecordingTrace4All.h"
#include "trace/TraceStream.h"

namespace {

using Calls = std::vector<std::string>;

class TraceStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recording::calls.clear();
    recording::sent.clear();
    // The fill leaves no terminator in the buffer, so a recorded text compares equal only if the
    // client wrote its own.
    std::memset(recording::buffer, 'z', sizeof recording::buffer);
  }
};

TEST_F(TraceStreamTest, ConnectCountsAndLastDisconnectDeletes) {
  TraceConnect("Orbivex");
  TraceConnect("Orbivex");
  EXPECT_EQ(recording::calls, (Calls{"Enter", "Connect Orbivex", "GetBuffer", "GetBufferSize", "Leave", "Enter",
                                     "Connect Orbivex", "Leave"}));
  recording::calls.clear();
  TraceDisconnect();
  TraceMessage("still here", "a.cpp", 1);
  EXPECT_EQ(recording::sent, (Calls{"still here"}));
  TraceDisconnect();
  recording::calls.clear();
  TraceDisconnect();  // a second shutdown calls nothing
  TraceMessage("gone", "a.cpp", 2);
  // Both entries come from the message, which takes the lock pair but sends nothing once the last
  // connection is gone.
  EXPECT_EQ(recording::calls, (Calls{"Enter", "Leave"}));
}

TEST_F(TraceStreamTest, MessagesStartAtTheBufferAndCarryFileAndLine) {
  TraceConnect("Orbivex");
  TraceMessage("Capture process started.", "ThrCapture.cpp", 57);
  recording::calls.clear();
  TraceMessage("two", "x.cpp", 9);
  EXPECT_EQ(recording::calls, (Calls{"Enter", "Send 0 x.cpp 9", "Leave"}));
  EXPECT_EQ(recording::sent, (Calls{"Capture process started.", "two"}));
  EXPECT_STREQ(recording::buffer, "two");
  TraceDisconnect();
}

TEST_F(TraceStreamTest, LongTextIsCutAndStillTerminated) {
  TraceConnect("Orbivex");
  const std::string longText(200, 'a');
  TraceMessage(longText.c_str(), "x.cpp", 1);
  ASSERT_EQ(recording::sent.size(), 1u);
  // The buffer of 64 bytes holds 63 characters and the terminator, so 200 letters are cut to 63.
  EXPECT_EQ(recording::sent[0], std::string(sizeof recording::buffer - 1, 'a'));
  TraceMessage("short", "x.cpp", 2);  // the stream recovers after a cut
  EXPECT_EQ(recording::sent[1], "short");
  TraceDisconnect();
}

}  // namespace
