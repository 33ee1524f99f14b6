// When a link stops taking frames: named once, the oldest frames dropped and
// counted, so no burst of stale reports follows when it answers again.
#include <gtest/gtest.h>

#include "platform/can/LinkStall.h"

namespace {

using namespace std::chrono_literals;
using Clock = LinkStall::Clock;
using Write = LinkStall::Write;

TEST(LinkStall, ALineThatHoldsItsFramesForASecondIsStalledAndFlushed) {
  LinkStall stall;
  const Clock::time_point t0 = Clock::now();
  long queued = 0;
  // Ten reports a second that the far end no longer takes: the line's queue only grows.
  std::string said;
  int flushes = 0;
  for (int i = 0; i < 35; ++i) {
    const Clock::time_point now = t0 + i * 100ms;
    const LinkStall::Verdict before = stall.BeforeWrite(queued, now);
    if (before.flush) queued = 0, ++flushes;
    said += before.say.empty() ? "" : before.say + "\n";
    stall.AfterWrite(20, Write::Taken, now);
    queued += 20;
  }
  EXPECT_EQ(said, "has taken no frame for 1 s: the link is stalled; the oldest frames are dropped until it answers\n");
  EXPECT_EQ(flushes, 3);  // at 1 s, 2 s and 3 s: no frame waits longer than a second
  EXPECT_EQ(stall.Dropped(), 30u);
  // The far end takes the five still waiting: it is told once, with the count.
  const LinkStall::Verdict after = stall.BeforeWrite(0, t0 + 3600ms);
  EXPECT_FALSE(after.flush);
  EXPECT_EQ(after.say, "takes frames again; 30 frames were dropped while it was stalled");
}

TEST(LinkStall, ALineThatDrainsIsNeverStalled) {
  LinkStall stall;
  const Clock::time_point t0 = Clock::now();
  for (int i = 0; i < 100; ++i) {
    // Each frame finds the one before it half gone.
    const LinkStall::Verdict v = stall.BeforeWrite(i == 0 ? 0 : 10, t0 + i * 100ms);
    EXPECT_FALSE(v.flush);
    EXPECT_EQ(v.say, "");
    stall.AfterWrite(20, Write::Taken, t0 + i * 100ms);
  }
  EXPECT_EQ(stall.Dropped(), 0u);
}

// A pseudo-terminal shows nothing of what it holds: a refused frame is the sign.
TEST(LinkStall, WhereTheQueueIsHiddenAFullLineIsTheStall) {
  LinkStall stall;
  const Clock::time_point t0 = Clock::now();
  EXPECT_EQ(stall.BeforeWrite(-1, t0).say, "");
  const LinkStall::Verdict refused = stall.AfterWrite(20, Write::Refused, t0);
  EXPECT_FALSE(refused.flush);
  EXPECT_EQ(refused.say,
            "refuses frames (its line is full): the link is stalled; the oldest frames are dropped "
            "until it answers");
  EXPECT_EQ(stall.AfterWrite(20, Write::Refused, t0 + 100ms).say, "");
  EXPECT_EQ(stall.AfterWrite(20, Write::Taken, t0 + 200ms).say,
            "takes frames again; 2 frames were dropped while it was stalled");
  EXPECT_EQ(stall.Dropped(), 2u);
}

// A device that has gone (an unplugged adapter) is the channel's to name and
// reopen: no stall begins or ends with it, and nothing is counted.
TEST(LinkStall, AFailedWriteIsNoStall) {
  for (const long queued : {-1L, 0L}) {
    SCOPED_TRACE(queued);
    LinkStall stall;
    const Clock::time_point t0 = Clock::now();
    EXPECT_EQ(stall.BeforeWrite(queued, t0).say, "");
    EXPECT_EQ(stall.AfterWrite(20, Write::Failed, t0).say, "");
    EXPECT_NE(stall.AfterWrite(20, Write::Refused, t0).say.find("the link is stalled"), std::string::npos);
    EXPECT_EQ(stall.AfterWrite(20, Write::Failed, t0 + 100ms).say, "");  // still stalled, not recovered
    EXPECT_EQ(stall.Dropped(), 1u);
  }
}

}  // namespace
