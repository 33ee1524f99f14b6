// orbivex-headsim run as a process with input it must refuse: a clear error
// naming the option or scenario line, exit code 2, and no link created.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testkit/ToolRun.h"

namespace {

// The message needs to be only a part of the output, and the name ends up in the test's name, so
// it must be unique and free of spaces.
struct BadInputCase {
  const char* name;
  const char* arguments;  // after --pty LINK
  const char* message;
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class HeadsimBadInputTest : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(HeadsimBadInputTest, RefusesBeforeStarting) {
  const BadInputCase& c = GetParam();
  // mkdtemp replaces the six X in place, so pattern holds the real folder's name only after the
  // call, and the link's path has to be built from it afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "orbivex_headsim_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string link = pattern + "/can";

  const ToolRun run = RunTool(ORBIVEX_HEADSIM_TOOL, std::string("--pty ") + link + " " + c.arguments);

  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  // symlink_status looks at the link itself. A plain exists(link) follows it and would report a
  // dangling link as absent, which would hide a link left behind.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  std::filesystem::remove_all(pattern);
}

const BadInputCase kBadInput[] = {
    {"UnknownOption", "--fast", "orbivex-headsim: unknown option: --fast"},
    {"NegativeSlew", "--slew -1", "--slew needs a positive number, not '-1'"},
    {"ZeroFrameRate", "--fps 0", "--fps needs a rate up to 100, not '0'"},
    {"ShortCamera", "--camera 1,2", "--camera needs FX,FY,CX,CY, not '1,2'"},
    {"TwoEndpoints", "--can vcan0", "give exactly one of --pty and --can"},
    {"MissingScenario", "--scenario /nonexistent/s.txt", "cannot read the scenario /nonexistent/s.txt"},
    {"LineWithoutTime", "-e 'soon start'", "scenario line 1: a time in milliseconds must come first: soon start"},
    {"UnknownCommand", "-e '100 start' -e '200 jump'", "scenario line 2: unknown command 'jump': 200 jump"},
    {"ScenarioIsAFolder", "--scenario /tmp", "cannot read the scenario /tmp: is a directory"},
    {"PortFileInAMissingFolder", "--serve 0 --port-file /nonexistent/port",
     "cannot write the port file /nonexistent/port: No such file or directory"},
    {"SlewBeyondAnyNumber", "--slew 1e400", "--slew needs a positive number, not '1e400'"},
    {"SlewWithText", "--slew 2deg", "--slew needs a positive number, not '2deg'"},
    {"PortWithText", "--serve 80x", "--serve needs a port, not '80x'"},
    {"DurationBeyond32Bits", "--duration 99999999999", "--duration needs milliseconds, not '99999999999'"},
    {"StartWithThreeValues", "--start 1,2,3", "--start needs AZ,EL, not '1,2,3'"},
    {"CentringInAMissingFolder", "--centring /nonexistent/x.csv",
     "cannot write /nonexistent/x.csv: No such file or directory"},
    {"LogInAMissingFolder", "--log /nonexistent/x.log", "cannot write /nonexistent/x.log: No such file or directory"},
};

INSTANTIATE_TEST_SUITE_P(Arguments, HeadsimBadInputTest, ::testing::ValuesIn(kBadInput),
                         [](const auto& info) { return std::string(info.param.name); });

// The link path is never taken from anyone: a file there stays, a second
// simulator leaves the first one's link alone, and each removes only its own.
TEST(HeadsimPtyPath, OnlyItsOwnLinkIsEverReplacedOrRemoved) {
  std::string pattern = (std::filesystem::temp_directory_path() / "orbivex_headsim_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string link = pattern + "/can";
  const std::string tool = ORBIVEX_HEADSIM_TOOL;

  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // the tool starts.
  std::ofstream(link) << "precious";
  const ToolRun onAFile = RunTool(tool, "--pty " + link + " --duration 200");
  EXPECT_EQ(onAFile.status, 2) << onAFile.output;
  EXPECT_NE(onAFile.output.find("cannot link " + link + ": something else stands there"), std::string::npos)
      << onAFile.output;
  std::ifstream kept(link);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "precious");
  // Frees the path for the next step; create_symlink fails if anything stands there.
  std::filesystem::remove(link);

  // A leftover link to a terminal that is gone is replaced, and removed at the end.
  std::filesystem::create_symlink("/dev/pts/987654", link);
  // The same command as on the plain file, but a dangling link to a terminal may be taken over, so
  // the run ends normally after its 200 ms.
  const ToolRun onALeftover = RunTool(tool, "--pty " + link + " --duration 200");
  EXPECT_EQ(onALeftover.status, 0) << onALeftover.output;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));

  // The first simulator runs 2500 ms in the background. After 1 s the second one tries the same
  // path and must give up with status 2, and test -L shows that the first one's link has survived
  // it. wait then lets the first one finish, after which the link has to be gone. The pause must
  // stay well inside the 2500 ms, or the two would not overlap.
  const std::string script = "sh -c '" + tool + " --pty " + link + " --duration 2500 & sleep 1; " + tool + " --pty " +
                             link + " --duration 200; echo second=$?; test -L " + link +
                             " && echo first-link-kept; wait; test -L " + link + " || echo all-gone'";
  // The whole script takes the tool's place, with no arguments behind it. Its echoed words are the
  // results to check, since the exit code covers only the last command.
  const ToolRun two = RunTool(script, "");
  EXPECT_NE(two.output.find("second=2"), std::string::npos) << two.output;
  EXPECT_NE(two.output.find("perhaps of another simulator"), std::string::npos) << two.output;
  EXPECT_NE(two.output.find("first-link-kept"), std::string::npos) << two.output;
  EXPECT_NE(two.output.find("all-gone"), std::string::npos) << two.output;
  std::filesystem::remove_all(pattern);
}

// Outputs on a full disk (/dev/full refuses every write): the log and the
// centring file are named with the reason and the run fails with code 2, after
// the summary.
TEST(HeadsimOutputs, AFullDiskIsNamedAndFailsTheRun) {
  std::string pattern = (std::filesystem::temp_directory_path() / "orbivex_headsim_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  // One output at a time, so that the failure of one cannot stand in for that of the other.
  for (const char* option : {"--log", "--centring"}) {
    // Opening /dev/full succeeds and only writing fails, so the run gets past the checks at the
    // start, unlike a path in a missing folder. It lasts 600 ms, about 12 frames at 20 per second.
    const ToolRun run = RunTool(ORBIVEX_HEADSIM_TOOL,
                                "--pty " + pattern + "/can --serve 0 --fps 20 --duration 600 " + option + " /dev/full");
    EXPECT_EQ(run.status, 2) << option << ": " << run.output;
    EXPECT_NE(run.output.find("cannot write /dev/full: No space left on device; the "), std::string::npos)
        << option << ": " << run.output;
    EXPECT_NE(run.output.find("headsim: track reports"), std::string::npos) << run.output;
  }
  std::filesystem::remove_all(pattern);
}

}  // namespace
