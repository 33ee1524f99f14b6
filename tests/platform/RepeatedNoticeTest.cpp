/*
 * Feeds made-up times to a limiter for repeated messages, with no sleeping. Due returns -1 for
 * silence, otherwise the occurrences since the message was last said.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/RepeatedNotice.h"

namespace {

using namespace std::chrono_literals;

// One occurrence a second for three minutes: said at once, then once a minute with the count.
TEST(RepeatedNotice, SaidOnceThenOnceAPeriodWithTheCount) {
  RepeatedNotice notice;
  const auto t0 = RepeatedNotice::Clock::time_point{} + 1h;
  std::vector<std::pair<int, long>> said;
  for (int s = 0; s <= 180; ++s) {
    if (long count = notice.Due(t0 + std::chrono::seconds(s)); count >= 0) said.emplace_back(s, count);
  }
  // The 60 at second 60 counts the calls of seconds 1 to 60, the current one included.
  EXPECT_EQ(said, (std::vector<std::pair<int, long>>{{0, 0}, {60, 60}, {120, 60}, {180, 60}}));
}

TEST(RepeatedNotice, ClearedItIsSaidAtOnceAgain) {
  RepeatedNotice notice(10s);
  const auto t0 = RepeatedNotice::Clock::time_point{} + 1h;
  EXPECT_EQ(notice.Due(t0), 0);
  EXPECT_EQ(notice.Due(t0 + 1s), -1);
  notice.Clear();
  EXPECT_EQ(notice.Due(t0 + 2s), 0);
  EXPECT_EQ(notice.Due(t0 + 12s), 1) << "only the occurrence after the clearing counts";
}

}  // namespace
