// Strict numbers for the options of the tracker and every tool.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "platform/CommandLine.h"

namespace {

// The range is inclusive at both ends: with 2..9999 the values 2 and 9999 parse, 1 and 10000 do
// not. The text of twenty nines exceeds a long long and must give nullopt too, not a clamped or
// wrapped number.
TEST(CommandLine, IntegersAreTheWholeTextWithinTheirRange) {
  const struct {
    const char* text;
    std::optional<long long> value;
  } cases[] = {
      {"150", 150},          {"2", 2},
      {"9999", 9999},        {"-3", std::nullopt},
      {"1", std::nullopt},   {"10000", std::nullopt},
      {"2x", std::nullopt},  {" 5", std::nullopt},
      {"+5", std::nullopt},  {"", std::nullopt},
      {"5.0", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInteger(c.text, 2, 9999), c.value) << c.text;
  // The -3 in the table failed on its range and not on its sign: within -5..5 it parses.
  EXPECT_EQ(ParseInteger("-3", -5, 5), -3);
}

TEST(CommandLine, RealsAreFiniteAndWithinTheirRange) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"2.5", 2.5},          {"1e2", 100},           {"0", 0},
      {"360", 360},          {"361", std::nullopt},  {"1e400", std::nullopt},
      {"nan", std::nullopt}, {"inf", std::nullopt},  {"2.5deg", std::nullopt},
      {"", std::nullopt},    {"0x10", std::nullopt}, {"-1", std::nullopt},
  };
  // 1e400 overflows a double, and nan compares false with both limits, so neither may slip past
  // the range check. 0x10 is refused although strtod would read it as 16.
  for (const auto& c : cases) EXPECT_EQ(ParseReal(c.text, 0, 360), c.value) << c.text;
}

TEST(CommandLine, ListsHoldExactlyTheirCount) {
  EXPECT_EQ(ParseReals("1500,1500,312,248", 4), (std::vector<double>{1500, 1500, 312, 248}));
  EXPECT_EQ(ParseReals("-10.5,2", 2), (std::vector<double>{-10.5, 2}));
  for (const char* bad : {"1,2,3", "1,2,3,4,5", "1,,3,4", "1,2,3,4,", "1;2;3;4", "1,2,3,1e400"})
    EXPECT_EQ(ParseReals(bad, 4), std::nullopt) << bad;
  EXPECT_EQ(ParseIntegers("640,360", 2, 0, 100000), (std::vector<long long>{640, 360}));
  for (const char* bad : {"640", "640,360,1", "640,", ",360", "640,-1", "640,100001", "640,3.5", "640;360"})
    EXPECT_EQ(ParseIntegers(bad, 2, 0, 100000), std::nullopt) << bad;
  // Each comma adds one field, so a trailing comma leaves an empty last field and an empty text is
  // one empty field, not an empty list.
  EXPECT_EQ(CommaFields("10,2,"), (std::vector<std::string_view>{"10", "2", ""}));
  EXPECT_EQ(CommaFields(""), (std::vector<std::string_view>{""}));
}

}  // namespace
