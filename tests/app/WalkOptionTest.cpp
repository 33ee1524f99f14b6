// --walk AZ,EL[,N]: what is taken, and the message for each way of getting it wrong.
#include <gtest/gtest.h>

#include <string>

#include "app/WalkOption.h"

namespace {

// The three messages end in an open quote; each case appends the refused text and the closing
// quote.
constexpr const char* kForm = "--walk wants AZ,EL[,N] in whole degrees, e.g. 10,2,9; got '";
constexpr const char* kRange = "--walk: azimuth and elevation are whole degrees within -359..359; got '";
// Unlike the two above, this message quotes just the count, so "10,2,7" is reported as '7'.
constexpr const char* kCount = "--walk: the number of grid points is 9, 25, 36 or 49; got '";

TEST(WalkOption, TakesAnglesAndGridSize) {
  const struct {
    const char* text;
    // Without a third number the grid has 25 points, as "10,2" shows. Both ends of the angle
    // range, -359 and 359, are accepted.
    int azimuth, elevation, points;
  } cases[] = {{"10,2", 10, 2, 25}, {"-90,5,9", -90, 5, 9}, {"-359,359,49", -359, 359, 49}, {"0,0,36", 0, 0, 36}};
  for (const auto& c : cases) {
    WalkOption walk;
    std::string error;
    ASSERT_TRUE(ParseWalkOption(c.text, walk, error)) << c.text << ": " << error;
    EXPECT_TRUE(walk.wanted);
    EXPECT_EQ(walk.azimuth, c.azimuth) << c.text;
    EXPECT_EQ(walk.elevation, c.elevation) << c.text;
    EXPECT_EQ(walk.points, c.points) << c.text;
  }
}

TEST(WalkOption, RefusalsNameWhatIsWrong) {
  const struct {
    const char* text;
    // A third field that is no number, as in "10,2,x", is reported as a wrong count and not as a
    // wrong form.
    std::string error;
  } cases[] = {
      {"10", std::string(kForm) + "10'"},
      {"10.5,2", std::string(kForm) + "10.5,2'"},
      {"1,2,3,4", std::string(kForm) + "1,2,3,4'"},
      {"", std::string(kForm) + "'"},
      {"720,0,9", std::string(kRange) + "720,0,9'"},
      {"0,-360", std::string(kRange) + "0,-360'"},
      // The most negative int has no absolute value: still outside the range.
      {"-2147483648,0", std::string(kRange) + "-2147483648,0'"},
      {"10,2,7", std::string(kCount) + "7'"},
      {"10,2,x", std::string(kCount) + "x'"},
  };
  for (const auto& c : cases) {
    WalkOption walk;
    std::string error;
    EXPECT_FALSE(ParseWalkOption(c.text, walk, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    // A refusal must leave the walk unwanted, so that a caller cannot start one from a half-read
    // option.
    EXPECT_FALSE(walk.wanted) << c.text;
  }
}

}  // namespace
