// Strict numbers for every tool's options, and orbivex-sample's refusals as a process.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/ToolRun.h"
#include "tools/ToolOptions.h"

namespace {

TEST(ToolOptions, IntegersAreTheWholeTextWithinTheirRange) {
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
  EXPECT_EQ(ParseInteger("-3", -5, 5), -3);
}

TEST(ToolOptions, RealsAreFiniteAndWithinTheirRange) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"2.5", 2.5},          {"1e2", 100},           {"0", 0},
      {"360", 360},          {"361", std::nullopt},  {"1e400", std::nullopt},
      {"nan", std::nullopt}, {"inf", std::nullopt},  {"2.5deg", std::nullopt},
      {"", std::nullopt},    {"0x10", std::nullopt}, {"-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseReal(c.text, 0, 360), c.value) << c.text;
}

TEST(ToolOptions, ListsHoldExactlyTheirCount) {
  EXPECT_EQ(ParseReals("1500,1500,312,248", 4), (std::vector<double>{1500, 1500, 312, 248}));
  EXPECT_EQ(ParseReals("-10.5,2", 2), (std::vector<double>{-10.5, 2}));
  for (const char* bad : {"1,2,3", "1,2,3,4,5", "1,,3,4", "1,2,3,4,", "1;2;3;4", "1,2,3,1e400"})
    EXPECT_EQ(ParseReals(bad, 4), std::nullopt) << bad;
}

struct SampleCase {
  std::string arguments;
  int status;
  std::string says;
};

TEST(SampleTool, RefusesBadArgumentsAndNamesThem) {
  const std::string dir = ::testing::TempDir() + "sample_tool";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/file") << "a file where a folder should be";
  const SampleCase cases[] = {
      {"--frames 2x", 2, "orbivex-sample: --frames needs a number of frames, 2..9999, not '2x'\nUsage:"},
      {"--frames 1", 2, "not '1'"},
      {"--frames 1e400", 2, "not '1e400'"},
      {"--frames", 2, "orbivex-sample: option --frames needs a value"},
      {"--fast", 2, "orbivex-sample: unknown option: --fast"},
      {"extra", 2, "unexpected argument 'extra'"},
      {"--frames 2 --out " + dir + "/file/sub", 1,
       "orbivex-sample: cannot write into " + dir + "/file/sub: Not a directory"},
  };
  for (const SampleCase& c : cases) {
    const ToolRun run = RunTool(ORBIVEX_SAMPLE_TOOL, c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << ": " << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << ": " << run.output;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
