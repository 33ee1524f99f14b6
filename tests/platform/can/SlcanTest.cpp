// The SLCAN line format, the reader's resynchronisation, and what only an
// SLCAN endpoint on a real pseudo-terminal shows: its commands, the count of
// malformed lines and a full line (EndpointSuiteTest.cpp runs what every
// endpoint shares).
#include <gtest/gtest.h>

#include "platform/can/CanEndpointFactory.h"
#include "platform/can/Slcan.h"
#include "testkit/Pty.h"

namespace {

// Writes a frame back as its line without the closing carriage return, so that a test can compare
// identifier, length and data as one text.
std::string Text(const CanFrame& f) {
  std::string s = FormatSlcanFrame(f);
  s.pop_back();
  return s;
}

TEST(SlcanLine, ParsesFramesAndRefusesEverythingElse) {
  struct Case {
    const char* line;
    SlcanLine kind;
    const char* frame;  // formatted back, for frames
  };
  // A t line is three hex digits of identifier, one of length and two per data byte. In
  // t1232AABB1F40 the length 2 takes AA and BB, and the four digits left over are a time stamp.
  // The single C left in t1232AABBC is neither, so the whole line is malformed.
  const Case cases[] = {
      {"t1232AABB", SlcanLine::Frame, "t1232AABB"},
      {"t7ff0", SlcanLine::Frame, "t7FF0"},
      {"t12381122334455667788", SlcanLine::Frame, "t12381122334455667788"},
      {"t1232AABB1F40", SlcanLine::Frame, "t1232AABB"},  // time stamp
      {"T1234ABCD1FF", SlcanLine::Frame, "T1234ABCD1FF"},
      {"r1230", SlcanLine::Frame, "r1230"},
      {"R1FFFFFFF8", SlcanLine::Frame, "R1FFFFFFF8"},
      {"", SlcanLine::Skipped, nullptr},
      {"S6", SlcanLine::Skipped, nullptr},
      {"O", SlcanLine::Skipped, nullptr},
      {"z", SlcanLine::Skipped, nullptr},
      {"V1013", SlcanLine::Skipped, nullptr},
      {"t800", SlcanLine::Malformed, nullptr},                     // identifier beyond 11 bits
      {"T200000000", SlcanLine::Malformed, nullptr},               // beyond 29 bits
      {"t1239001122334455667788", SlcanLine::Malformed, nullptr},  // length 9
      {"t123F", SlcanLine::Malformed, nullptr},
      {"t1232AA", SlcanLine::Malformed, nullptr},     // short data
      {"t1232AABBC", SlcanLine::Malformed, nullptr},  // neither data nor time stamp
      {"t1232AAGG", SlcanLine::Malformed, nullptr},
      {"t12", SlcanLine::Malformed, nullptr},
      {"t", SlcanLine::Malformed, nullptr},
      {"x123", SlcanLine::Malformed, nullptr},
      {"r1232AABBCC", SlcanLine::Malformed, nullptr},  // remote frames carry no data
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CanFrame frame;
    EXPECT_EQ(ParseSlcanLine(c.line, frame), c.kind);
    // Lines that are not frames have no text to compare. Accepted ones come back in upper case and
    // without a time stamp: t7ff0 becomes t7FF0.
    if (c.frame) {
      EXPECT_EQ(Text(frame), c.frame);
    }
  }
}

TEST(SlcanLine, BitRateCodes) {
  // Code 0 is a valid rate, so an unsupported one has to be reported as a negative number.
  EXPECT_EQ(SlcanBitrateCode(10), 0);
  EXPECT_EQ(SlcanBitrateCode(125), 4);
  EXPECT_EQ(SlcanBitrateCode(1000), 8);
  EXPECT_EQ(SlcanBitrateCode(62), -1);
  EXPECT_EQ(SlcanBitrateCode(0), -1);
}

TEST(SlcanReader, ResynchronisesAtTheNextCarriageReturnAcrossChunks) {
  const std::string stream =
      "t1232AABB\r"
      "garbage\r"
      "t12"
      "3"
      "1FF\r"                               // split below at every byte
      "\r\n"                                // an empty line and the LF of CR LF
      "t1232AA\r"                           // short
      "t1111122334455667788990011223344\r"  // over-long
      "t4560\a"                             // BEL ends a line too
      "t7FF100\r"
      "t12";  // incomplete: waits for its CR
  // Fed whole, byte by byte and in sevens, the borders fall inside lines, so the reader must carry
  // an unfinished line from one Feed to the next.
  for (size_t chunk : {stream.size(), size_t{1}, size_t{7}}) {
    SCOPED_TRACE(chunk);
    SlcanReader reader;
    std::vector<CanFrame> frames;
    // substr stops at the end of the stream, so the last chunk may be shorter than the others.
    for (size_t i = 0; i < stream.size(); i += chunk) reader.Feed(std::string_view(stream).substr(i, chunk), frames);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(Text(frames[0]), "t1232AABB");
    EXPECT_EQ(Text(frames[1]), "t1231FF");
    EXPECT_EQ(Text(frames[2]), "t4560");
    EXPECT_EQ(Text(frames[3]), "t7FF100");
    // Counted are garbage, the short line and the over-long one. The empty line and the stray LF
    // are not, and the LF does not spoil the line behind it.
    EXPECT_EQ(reader.MalformedLines(), 3u);
    // The tail t12 was held back and 30 completes it to t1230.
    reader.Feed("30\r", frames);
    EXPECT_EQ(Text(frames.back()), "t1230");
  }
}

class SlcanPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Valid());
    endpoint = OpenSlcanEndpoint(pty.SlavePath());
    ASSERT_NE(endpoint, nullptr);
    // Reading the command here also empties the line, so each test sees only its own output.
    ASSERT_EQ(pty.Read(2), "C\r");  // a channel left open by a previous run is closed
  }
  Pty pty;
  // Declared after pty and so destroyed before it: the endpoint goes while its terminal still
  // exists.
  std::unique_ptr<SlcanEndpoint> endpoint;
};

TEST_F(SlcanPty, CommandsAndFramesBothWays) {
  EXPECT_EQ(endpoint->SetBitrate(500), 0);
  // The refused rate must not reach the adapter: the text read below goes straight from S6 to O.
  EXPECT_EQ(endpoint->SetBitrate(62), -1);
  EXPECT_EQ(endpoint->BusOn(), 0);
  CanFrame frame;
  frame.id = 0x6DF;
  frame.length = 2;
  frame.data[0] = 0x14;
  frame.data[1] = 0xFE;
  EXPECT_EQ(endpoint->Send(frame), 0);
  EXPECT_EQ(endpoint->BusOff(), 0);
  const std::string written = "S6\rO\rt6DF214FE\rC\r";
  EXPECT_EQ(pty.Read(written.size()), written);

  // t3502341 announces two bytes but brings three digits, so it is malformed like nonsense. The
  // extra carriage return is an empty line and does not count. That leaves two frames and a count
  // of 2.
  pty.Write("t11220008\rnonsense\rt3502341\rt35023412\r\r");
  CanFrame received;
  ASSERT_EQ(endpoint->Receive(received, 3000), 1);
  EXPECT_EQ(Text(received), "t11220008");
  ASSERT_EQ(endpoint->Receive(received, 3000), 1);
  EXPECT_EQ(Text(received), "t35023412");
  EXPECT_EQ(endpoint->Receive(received, 50), 0);
  EXPECT_EQ(endpoint->MalformedLines(), 2u);
}

// A stalled far end is named once and the dropped frames counted, and so is
// its return.
TEST_F(SlcanPty, AFullLineDropsFramesInsteadOfBlockingAndSaysSo) {
  CanFrame frame;
  frame.id = 0x123;
  frame.length = 8;
  int sent = 0;
  testing::internal::CaptureStderr();
  while (endpoint->Send(frame) == 0 && sent < 100000) ++sent;
  EXPECT_LT(sent, 100000);  // nobody reads the terminal: the line fills and frames are dropped
  EXPECT_EQ(endpoint->Send(frame), -1);
  while (pty.Read(4096, 200).size() == 4096) {
  }
  EXPECT_EQ(endpoint->Send(frame), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("the CAN link " + pty.SlavePath() +
                      " refuses frames (its line is full): the link is stalled; the oldest frames are dropped until "
                      "it answers\n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("the CAN link " + pty.SlavePath() +
                      " takes frames again; 2 frames were dropped while it was stalled\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(endpoint->DroppedFrames(), 2u);
}

// An adapter that vanishes fails its writes: that is a lost link, which the
// receiving side reports and the channel reopens, not a stalled one.
TEST_F(SlcanPty, AVanishedAdapterIsNotTakenForAStalledLine) {
  CanFrame frame;
  frame.id = 0x351;
  frame.length = 2;
  testing::internal::CaptureStderr();
  pty.Close();
  EXPECT_EQ(endpoint->Send(frame), -1);
  EXPECT_EQ(endpoint->Send(frame), -1);
  EXPECT_EQ(endpoint->Receive(frame, 1000), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(endpoint->DroppedFrames(), 0u);
}

TEST(SlcanOpen, RefusesWhatIsNotATerminal) {
  EXPECT_EQ(OpenSlcanEndpoint("/nonexistent/tty"), nullptr);
  // /dev/null exists and can be opened, so a successful open alone does not make an endpoint.
  EXPECT_EQ(OpenSlcanEndpoint("/dev/null"), nullptr);
  EXPECT_EQ(OpenCanEndpoint("slcan:/nonexistent/tty"), nullptr);
}

}  // namespace
