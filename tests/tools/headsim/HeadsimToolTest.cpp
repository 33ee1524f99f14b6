// orbivex-headsim run as a process with input it must refuse: a clear error
// naming the option or scenario line, exit code 2, and no link created.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/ToolRun.h"

namespace {

struct BadInputCase {
  const char* name;
  const char* arguments;  // after --pty LINK
  const char* message;
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class HeadsimBadInputTest : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(HeadsimBadInputTest, RefusesBeforeStarting) {
  const BadInputCase& c = GetParam();
  std::string pattern = (std::filesystem::temp_directory_path() / "orbivex_headsim_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string link = pattern + "/can";

  const ToolRun run = RunTool(ORBIVEX_HEADSIM_TOOL, std::string("--pty ") + link + " " + c.arguments);

  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  std::filesystem::remove_all(pattern);
}

const BadInputCase kBadInput[] = {
    {"UnknownOption", "--fast", "unrecognized option '--fast'"},
    {"NegativeSlew", "--slew -1", "--slew needs a positive number, not '-1'"},
    {"ZeroFrameRate", "--fps 0", "--fps needs a rate up to 100, not '0'"},
    {"ShortCamera", "--camera 1,2", "--camera needs FX,FY,CX,CY, not '1,2'"},
    {"TwoEndpoints", "--can vcan0", "give exactly one of --pty and --can"},
    {"MissingScenario", "--scenario /nonexistent/s.txt", "cannot read the scenario /nonexistent/s.txt"},
    {"LineWithoutTime", "-e 'soon start'", "scenario line 1: a time in milliseconds must come first: soon start"},
    {"UnknownCommand", "-e '100 start' -e '200 jump'", "scenario line 2: unknown command 'jump': 200 jump"},
};

INSTANTIATE_TEST_SUITE_P(Arguments, HeadsimBadInputTest, ::testing::ValuesIn(kBadInput),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
