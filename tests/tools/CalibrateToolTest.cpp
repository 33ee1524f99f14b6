// orbivex-calibrate run as a process: its results, its errors and exit codes.

#include "calibration/SyntheticCamera.h"
#include "tests/support/ToolRun.h"
#include "tests/calibration/CalibrationTestSupport.h"

namespace {

ToolRun RunTool(const std::string& arguments) { return ::RunTool(ORBIVEX_CALIBRATE_TOOL, arguments); }

class CalibrateToolTest : public CalibrationDirTest {};

TEST_F(CalibrateToolTest, FitsAFileAndWritesTheCalculatedFileIntoDir) {
  WriteSyntheticRun(CameraTruth{800, 790, 0, 24, -16}, 25, 0.0, 0.5, 12.5);
  std::filesystem::create_directory("out");

  const ToolRun run = RunTool("--model 5 --dir out measured_data/measure.out");

  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("0\t0\t1\nmodel 5, factor valid 1, points 25, pairs 300, zoom 12.5\n"), std::string::npos)
      << run.output;
  ASSERT_EQ(FilesStartingWith("out/calculated_data", "calculated_").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists("calculated_data"));
}

struct ToolErrorCase {
  const char* name;
  const char* arguments;
  int status;
  const char* message;
};

void PrintTo(const ToolErrorCase& c, std::ostream* os) { *os << c.name; }

class CalibrateToolErrorTest : public CalibrationDirTest, public ::testing::WithParamInterface<ToolErrorCase> {};

TEST_P(CalibrateToolErrorTest, ReportsAndExits) {
  const ToolErrorCase& c = GetParam();
  WriteText("one.out", "1 2 300 250\n");
  WriteText("two.out", "1 2 300 250\n5 2 200 250\n");
  const ToolRun run = RunTool(c.arguments);
  EXPECT_EQ(run.status, c.status) << run.output;
  EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists("calculated_data"));
}

const ToolErrorCase kToolErrors[] = {
    {"Help", "--help", 0, "Usage: orbivex-calibrate [--model 2|5|6|7] [--dir DIR] FILE"},
    {"MissingFile", "missing.out", 2, "orbivex-calibrate: cannot read missing.out: No such file or directory"},
    {"Directory", ".", 2, "orbivex-calibrate: cannot read .: is a directory"},
    {"NoFile", "", 2, "no measurement file given"},
    {"BadModelCode", "--model 3 two.out", 2, "bad model code '3' (use 2, 5, 6 or 7)"},
    {"ModelCodeNotANumber", "-m seven two.out", 2, "bad model code 'seven'"},
    {"UnknownOption", "--fast two.out", 2, "unknown option: --fast"},
    {"MissingDir", "--dir nowhere two.out", 2, "cannot enter nowhere: No such file or directory"},
    {"OnePoint", "one.out", 1, "no camera matrix from the points of one.out"},
};

INSTANTIATE_TEST_SUITE_P(Arguments, CalibrateToolErrorTest, ::testing::ValuesIn(kToolErrors),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
