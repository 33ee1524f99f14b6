// The progress line of a long run: what it says, and that a run whose
// standard error is not a terminal writes none of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/track/Progress.h"

namespace {

TEST(Progress, TextSaysFramesRateAndTimeLeft) {
  struct Case {
    int done, total;
    double seconds;
    const char* text;
  } cases[] = {
      {120, 500, 3.0, "frame 120 of 500, 40.0 fps, 0:10 left"},  // 380 frames at 40 a second: 9.5 s
      {100, 10000, 2.0, "frame 100 of 10000, 50.0 fps, 3:18 left"},
      {500, 500, 12.5, "frame 500 of 500, 40.0 fps, 0:00 left"},
      {520, 500, 13.0, "frame 520 of 500, 40.0 fps, 0:00 left"},  // the input said less than it held
      {0, 500, 0.0, "frame 0 of 500"},
      {120, 0, 3.0, "frame 120, 40.0 fps"},  // length unknown
      {0, 0, 0.0, "frame 0, 0.0 fps"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressText(c.done, c.total, c.seconds), c.text);
}

TEST(Progress, NothingWhenNotATerminal) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    ProgressLine progress(file, 10);
    for (int done = 1; done <= 10; ++done) progress.Update(done);
    progress.Finish();
  }
  EXPECT_EQ(std::ftell(file), 0);
  std::fclose(file);
}

}  // namespace
