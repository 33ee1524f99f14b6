// orbivex-sample's refusals, as a process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testkit/ToolRun.h"

namespace {

struct SampleCase {
  std::string arguments;
  int status;
  std::string says;
};

TEST(SampleTool, RefusesBadArgumentsAndNamesThem) {
  const std::string dir = ::testing::TempDir() + "sample_tool";
  // The folder's name is fixed, so the remains of an aborted run are cleared first.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // With a plain file as its parent, file/sub can never be created. This row fails with status 1,
  // while the rows with bad arguments expect 2.
  std::ofstream(dir + "/file") << "a file where a folder should be";
  // The number must be read to its end ('2x'), lie in the range (1 is just below it) and not
  // overflow (1e400 is beyond a double).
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
