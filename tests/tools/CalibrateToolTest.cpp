// orbivex-calibrate run as a process: its results, its errors and exit codes.

#include <sys/stat.h>

#include "calibration/CalibrationFit.h"
#include "calibration/SyntheticCamera.h"
#include "testkit/ToolRun.h"
#include "tests/app/ChildProcess.h"
#include "tests/calibration/CalibrationTestSupport.h"
#include "tests/calibration/FullDisk.h"

namespace {

// Inside this namespace the one-argument form hides the testkit's RunTool, so a test that changes
// the command itself, as with a redirect or bash, has to call ::RunTool.
ToolRun RunTool(const std::string& arguments) { return ::RunTool(ORBIVEX_CALIBRATE_TOOL, arguments); }

class CalibrateToolTest : public CalibrationDirTest {};

TEST_F(CalibrateToolTest, FitsAFileAndWritesTheCalculatedFileIntoDir) {
  WriteSyntheticRun(CameraTruth{800, 790, 0, 24, -16}, 25, 0.0, 0.5, 12.5);
  std::filesystem::create_directory("out");

  // The measurement path is relative to the folder the test runs in, not to out, so it must still
  // resolve although --dir sends the results elsewhere.
  const ToolRun run = RunTool("--model 5 --dir out measured_data/measure.out");

  EXPECT_EQ(run.status, 0) << run.output;
  // 25 points form 25 * 24 / 2 = 300 pairs. Tabs and line breaks are matched too, so a change of
  // the printed layout fails here.
  EXPECT_NE(run.output.find("0\t0\t1\nmodel 5, factor valid 1, points 25, pairs 300, zoom 12.5\n"), std::string::npos)
      << run.output;
  ASSERT_EQ(FilesStartingWith("out/calculated_data", "calculated_").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists("calculated_data"));
}

TEST_F(CalibrateToolTest, StandardOutputHoldsOnlyTheResult) {
  WriteSyntheticRun(CameraTruth{800, 790, 0, 24, -16}, 25, 0.0, 0.5, 12.5);
  // The command and its arguments are joined into one shell line. The braces bind 2>/dev/null to
  // the tool itself, so a redirect applied to the whole group from outside cannot bring its
  // standard error back into the output.
  const ToolRun stdoutOnly =
      ::RunTool("{ " + std::string(ORBIVEX_CALIBRATE_TOOL), "measured_data/measure.out 2>/dev/null; }");
  EXPECT_EQ(stdoutOnly.status, 0) << stdoutOnly.output;
  EXPECT_EQ(stdoutOnly.output.find("Prvek"), std::string::npos) << stdoutOnly.output;
  EXPECT_EQ(stdoutOnly.output.find(" 300 \n"), std::string::npos) << stdoutOnly.output;
  EXPECT_NE(stdoutOnly.output.find("written to "), std::string::npos) << stdoutOnly.output;
  // The counter-check: without the redirect the same run does print the text, so its absence above
  // shows that it goes to standard error and not that it is gone.
  const ToolRun both = RunTool("measured_data/measure.out");
  EXPECT_NE(both.output.find("Prvek s minimalni hodnotou ma index ohniskove vzdalenosti: "), std::string::npos);
}

TEST_F(CalibrateToolTest, TwoFitsInOneSecondKeepBothResults) {
  WriteSyntheticRun(CameraTruth{800, 790, 0, 24, -16}, 9, 0.0, 0.5, 12.5);
  // The two runs follow each other without a wait, so names built from the time in whole seconds
  // alone could coincide and the second result would replace the first.
  EXPECT_EQ(RunTool("--model 2 measured_data/measure.out").status, 0);
  EXPECT_EQ(RunTool("--model 2 measured_data/measure.out").status, 0);
  EXPECT_EQ(FilesStartingWith("calculated_data", "calculated_").size(), 2u);
}

TEST_F(CalibrateToolTest, AResultThatCannotBeWrittenIsNamedAndFails) {
  WriteSyntheticRun(CameraTruth{800, 790, 0, 24, -16}, 9, 0.0, 0.5, 12.5);
  // A plain file holding the folder's name makes the creation of the folder fail after the fit has
  // succeeded. That is status 3, apart from 1 for no fit and 2 for unusable arguments or input.
  WriteText("calculated_data", "a file in the folder's place");
  const ToolRun run = RunTool("--model 2 measured_data/measure.out");
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_NE(run.output.find("Can't create folder " + (dir_ / "calculated_data").string() + ": File exists."),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("the result was not written"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("written to"), std::string::npos) << run.output;
}

TEST_F(CalibrateToolTest, AFullDiskFailsTheRunAndLeavesNoResultFile) {
  WriteSyntheticRun(CameraTruth{800, 790, 0, 24, -16}, 9, 0.0, 0.5, 12.5);
  FullDisk disk(dir_ / "disk");
  if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
  // Made while the disk still has room. After Fill the folder itself could be refused, and the run
  // would fail before it reached the write of the result file that this test is about.
  std::filesystem::create_directory(dir_ / "disk" / "calculated_data");
  disk.Fill();
  const ToolRun run = RunTool("--model 2 --dir disk measured_data/measure.out");
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_NE(run.output.find("cannot write ./calculated_data/calculated_"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("No space left on device"), std::string::npos) << run.output;
  // The folder must be empty again: a file that was opened but could not be filled has to be
  // removed by the tool.
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "disk" / "calculated_data"));
}

TEST_F(CalibrateToolTest, TooManyPointsAreRefusedUpFront) {
  std::string text;
  // One point more than the limit. The first two numbers never repeat as a pair: i = 0 gives "1 1
  // 300 250", i = 49 gives "50 1 349 250" and i = 50 gives "1 2 300 250". The count alone is thus
  // the reason for the refusal.
  for (int i = 0; i < kMaxCalibrationPoints + 1; ++i) {
    text +=
        std::to_string(1 + i % 50) + " " + std::to_string(1 + i / 50) + " " + std::to_string(300 + i % 50) + " 250\n";
  }
  WriteText("many.out", text);
  const ToolRun run = RunTool("many.out");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Calibration takes at most " + std::to_string(kMaxCalibrationPoints) +
                            " points; the file holds " + std::to_string(kMaxCalibrationPoints + 1)),
            std::string::npos)
      << run.output;
}

// The message needs to be only a part of the output. The name becomes the end of the test's name,
// so it must be unique and made of letters, digits or underscores.
struct ToolErrorCase {
  const char* name;
  const char* arguments;
  int status;
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ToolErrorCase; without it a failing case would be shown as raw bytes.
void PrintTo(const ToolErrorCase& c, std::ostream* os) { *os << c.name; }

class CalibrateToolErrorTest : public CalibrationDirTest, public ::testing::WithParamInterface<ToolErrorCase> {};

TEST_P(CalibrateToolErrorTest, ReportsAndExits) {
  const ToolErrorCase& c = GetParam();
  WriteText("one.out", "1 2 300 250\n");
  WriteText("two.out", "1 2 300 250\n5 2 200 250\n");
  std::string line;  // 25 points on one line: no camera follows from them
  // The second and fourth numbers stay fixed while the others grow evenly, from "1 0 310 250" to
  // "25 0 550 250", so there are plenty of points but they have no spread across the line.
  for (int i = 1; i <= 25; ++i) line += std::to_string(i) + " 0 " + std::to_string(300 + 10 * i) + " 250\n";
  WriteText("line.out", line);
  WriteText("empty.out", "");
  // Nobody opens this fifo for writing. A plain blocking open for reading would wait for a writer,
  // so the fifo case also checks that the tool returns.
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  const ToolRun run = RunTool(c.arguments);
  EXPECT_EQ(run.status, c.status) << run.output;
  EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists("calculated_data"));
}

// Status 2 means that the arguments or the input could not be used, 1 that the input was read but
// gave no camera, and 0 here belongs to the help text. The arguments pass through a shell, which
// is why rows may hold a redirect.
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
    {"EmptyFile", "empty.out", 2, "cannot read empty.out: it is empty"},
    {"FifoWithoutWriter", "fifo", 2, "cannot read fifo: it is empty"},
    // An endless input is not copied without bound: it stops past the largest measurement file.
    {"EndlessZeros", "/dev/zero", 2, "cannot read /dev/zero: it holds more than 1024000 bytes"},
    {"EndlessNoise", "/dev/urandom", 2, "cannot read /dev/urandom: it holds more than 1024000 bytes"},
    {"EndlessPipe", "/dev/stdin < /dev/zero", 2, "cannot read /dev/stdin: it holds more than 1024000 bytes"},
    // Read as a stream, named as the user named it.
    {"StandardInput", "--model 2 /dev/stdin < line.out", 1, "no camera matrix from the points of /dev/stdin"},
    // A fit the solver reports as failed is no result: nothing is written.
    {"CollinearPoints", "--model 2 line.out", 1,
     "Calibration fit failed: the fitted conic of model 2 has no Cholesky factor"},
    {"CollinearPointsAllModels", "line.out", 1, "no camera matrix from the points of line.out"},
};

INSTANTIATE_TEST_SUITE_P(Arguments, CalibrateToolErrorTest, ::testing::ValuesIn(kToolErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// A pipe is read as a file, and its damaged line is named by the name the
// user gave, never by the tool's private copy.
TEST_F(CalibrateToolTest, APipeIsReadAndNamedAsGiven) {
  WriteSyntheticRun(CameraTruth{800, 790, 0, 24, -16}, 9, 0.0, 0.5, 12.5);
  // Process substitution is a bash feature, so bash is named outright, and the single quotes keep
  // the outer shell from reading <( ) itself. The echo adds one damaged line behind the nine good
  // points, which still suffice for a fit and status 0.
  const ToolRun run = ::RunTool("bash", "-c '" + std::string(ORBIVEX_CALIBRATE_TOOL) +
                                            " --model 2 <(cat measured_data/measure.out; echo 1 2 x3 4)'");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("/dev/fd/"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(": line 12 holds the damaged value 'x3'; the line is skipped"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("orbivex-calibrate-"), std::string::npos) << run.output;
}

// The private copy has no name in the temporary folder while the tool waits
// for its input, so that no signal, not even SIGKILL, can leave it behind.
TEST_F(CalibrateToolTest, ThePrivateCopyHasNoNameThatAKillCouldLeave) {
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  // On Linux, opening a fifo with O_RDWR returns at once, where O_WRONLY would block until a
  // reader came. O_CLOEXEC keeps this descriptor out of the started tool.
  UniqueFd writer(::open("fifo", O_RDWR | O_CLOEXEC));  // a writer that never writes: the tool waits
  ASSERT_TRUE(writer.Valid());
  std::filesystem::create_directory("tmp");
  const std::string before = getenv("TMPDIR");
  // Set before the start because the child takes its environment from this process, and put back
  // straight after so that later tests see the old folder.
  setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  ChildProcess tool({ORBIVEX_CALIBRATE_TOOL, "fifo"}, dir_.string());
  setenv("TMPDIR", before.c_str(), 1);
  const std::string fds = "/proc/" + std::to_string(tool.Pid()) + "/fd";
  // Looks through the tool's open descriptors for one whose link starts with the temporary folder.
  // Linux still shows a path for a file without a name, with " (deleted)" behind it, hence the
  // comparison of the beginning only. A folder or link that cannot be read counts as no match.
  auto holdsCopy = [&] {
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator(fds, ec))
      if (std::filesystem::read_symlink(fd.path(), ec).string().rfind((dir_ / "tmp").string(), 0) == 0) return true;
    return false;
  };
  // Waits at most 500 * 10 ms = 5 s. The copy must be seen open before the folder is checked,
  // since an empty folder proves nothing while no copy exists.
  for (int i = 0; i < 500 && !holdsCopy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(holdsCopy()) << "no private copy was made";
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp"));
  tool.Signal(SIGKILL);
  // A death by signal is reported the way a shell does it: 128 + 9 = 137 for SIGKILL.
  EXPECT_EQ(tool.WaitExit(std::chrono::milliseconds(5000)), 128 + SIGKILL);
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp"));
}

}  // namespace
