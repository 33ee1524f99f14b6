// measure.out, the point files, the calculated file and the reader's layouts.
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "calibration/CalculatedFile.h"
#include "calibration/CalibrationResult.h"
#include "calibration/MeasurementFiles.h"
#include "tests/calibration/CalibrationTestSupport.h"
#include "tests/calibration/FullDisk.h"

namespace {

// Runs the measurement writers, the reader and the calculated-file writer on real files and
// compares text, records, messages and return codes. The fixture works inside its own directory,
// so relative names such as measured_data/measure.out resolve below dir_, and messages shown to
// the user arrive in messages_. Tests that read go through Read, which passes the shared records
// and read to ReadMeasurements, with the line count as its limit. Files come either from the
// writers themselves or from WriteText, when a test needs a layout or damage the writers would not
// produce.
class MeasurementFilesTest : public CalibrationDirTest {};

// What the reader gave last, records and result.
std::vector<MeasurementRecord> records;
// Lives as long as the process, so values from an earlier read are still here. A test that checks
// whether the reader sets a field must plant a known value first, as ReaderTest does.
CalibrationResult read;

// Hands back the reader's own result: the number of records kept, or -1 when the file cannot be
// opened.
int Read(const std::string& path, int lineCount) { return ReadMeasurements(path, lineCount, records, read); }

// A fit's result with this matrix, the other fields as a fresh fit has them.
CalibrationResult Matrix(double k11, double k22, double k12, double k13, double k23) {
  CalibrationResult r;
  r.k11 = k11, r.k22 = k22, r.k12 = k12, r.k13 = k13, r.k23 = k23;
  return r;
}

// prefix + "MM-DD-YY_hh-mm-ss.txt"
bool IsStampedName(const std::string& name, const std::string& prefix) {
  // Each '9' in the shape stands for any digit, so a prefix containing a 9 would match too
  // loosely.
  const std::string shape = prefix + "99-99-99_99-99-99.txt";
  // Equal lengths keep shape[i] in range below, and also turn away names with a suffix such as _2
  // before ".txt".
  if (name.size() != shape.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    // The cast is needed because isdigit is undefined for negative values, which a plain char may
    // hold.
    if (shape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(name[i])) : name[i] != shape[i]) return false;
  }
  return true;
}

TEST_F(MeasurementFilesTest, WriteMeasurementAppendsLinesAndKeepsTheLastInThePointFile) {
  // The values are picked for the six significant digits the file keeps: 0.000123456789 becomes
  // 0.000123457, and 1234567 switches to 1.23457e+06.
  EXPECT_EQ(WriteMeasurement(10.0195, -2.46094, 318, 250, 12.5, 0), 0);
  EXPECT_EQ(WriteMeasurement(0.000123456789, 1234567.0, 0, 40, 0.35156, 1), 0);

  EXPECT_EQ(ReadText("measured_data/measure.out"),
            "10.0195 -2.46094 318 250 12.5 0 \n"
            "0.000123457 1.23457e+06 0 40 0.35156 1 \n");
  // measure.out is not caught by this prefix, having no 'd' after "measure", so the list holds the
  // point files alone.
  auto points = FilesStartingWith("measured_data", "measured_");
  ASSERT_FALSE(points.empty());
  for (const auto& p : points) {
    EXPECT_TRUE(IsStampedName(p.filename().string(), "measured_")) << p;
  }
  // Both calls fall in one second unless a second boundary lies between them.
  if (points.size() == 1) {
    // With the same stamp both calls write to one name, and the second replaces the content
    // instead of appending to it.
    EXPECT_EQ(ReadText(points[0]), "0.000123457 1.23457e+06 0 40 0.35156 1 \n");
  }
  EXPECT_LE(points.size(), 2u);
}

TEST_F(MeasurementFilesTest, FolderThatCannotBeCreatedShowsTheMessageAndWritesNothing) {
  // A regular file under the folder's name makes creating the folder fail with "File exists",
  // which works even for root, unlike taking away permissions.
  WriteText("measured_data", "a file in the folder's place");
  std::string error;
  EXPECT_EQ(WriteMeasurement(1, 2, 3, 4, 5, 0, &error), 2);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Can't create folder " + (dir_ / "measured_data").string() +
                              ": File exists.\nPlease control your rights for this.");
  // The caller's error is a short text with the relative name, while the shown message carries the
  // full path and the system's reason.
  EXPECT_EQ(error, "cannot create the folder measured_data");
  EXPECT_EQ(ReadText("measured_data"), "a file in the folder's place");
}

TEST_F(MeasurementFilesTest, MeasurementFileThatCannotBeOpenedReturns2) {
  // Creates measured_data as well, so the folder step succeeds and the failure comes from opening
  // a directory for writing.
  std::filesystem::create_directories("measured_data/measure.out");
  std::string error;
  EXPECT_EQ(WriteMeasurement(1, 2, 3, 4, 5, 0, &error), 2);
  EXPECT_EQ(error, "./measured_data/measure.out: Is a directory");
}

// A full disk: nothing half-written, nothing under a result's name, the
// earlier lines intact, and the reason in the error.
TEST_F(MeasurementFilesTest, AFullDiskLosesNoEarlierLineAndLeavesNoPartialFile) {
  FullDisk disk(dir_ / "disk");
  if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
  // The writers use relative paths, so moving here puts their output on the small disk.
  std::filesystem::current_path(dir_ / "disk");
  // Whole pages of earlier lines (256 x 16 bytes), so the next line needs a block the disk no longer has.
  std::string before;
  for (int i = 0; i < 256; ++i) before += "1 2 30 250 5 0 \n";
  WriteText("measured_data/measure.out", before);
  // Made before the disk fills up, so that the failure below comes from writing the result and not
  // from a lacking folder.
  std::filesystem::create_directory("calculated_data");
  disk.Fill();

  std::string error;
  EXPECT_EQ(WriteMeasurement(10.3711, -2.46094, 295, 250, 12.5, 0, &error), 2);
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  EXPECT_EQ(ReadText("measured_data/measure.out"), before);
  // Having no point file at all is fine here; one that was created but stayed empty is not.
  for (const auto& p : FilesStartingWith("measured_data", "measured_"))
    EXPECT_GT(std::filesystem::file_size(p), 0u) << p;

  // An empty path is how WriteCalculated reports failure; the reason goes to the message instead.
  EXPECT_EQ(WriteCalculated(Matrix(798.5, 789.9, 0.13, 23.9, -15.8)), "");
  ASSERT_EQ(messages_.size(), 1u);
  // rfind with position 0 tests for a prefix: the message must begin with the result's name, whose
  // stamp is not known here.
  EXPECT_EQ(messages_[0].rfind("cannot write ./calculated_data/calculated_", 0), 0u) << messages_[0];
  EXPECT_NE(messages_[0].find(": No space left on device"), std::string::npos) << messages_[0];
  // is_empty sees dot files too, so a leftover temporary file under any name fails the test.
  EXPECT_TRUE(std::filesystem::is_empty("calculated_data")) << "no result and no hidden part left behind";
  // Leaves the mount before disk's destructor detaches it; otherwise the process would keep a
  // working directory inside a detached file system.
  std::filesystem::current_path(dir_);
}

TEST_F(MeasurementFilesTest, DamagedValuesSkipOnlyTheirLines) {
  // Three runs of three points; one value damaged in three of the nine point lines.
  std::string text;
  // Keys are point indexes counted across the runs. The values fail in different ways: 1e999
  // exceeds a double's range, nan is not a finite number, and "-" is a sign without digits.
  const std::map<int, std::string> damaged = {{1, "1e999"}, {5, "nan"}, {7, "-"}};
  int point = 0;
  for (int run = 0; run < 3; ++run) {
    text += "0 0 0 0 0 0 \n0 0 0 40 0.35 8 \n";
    for (int i = 0; i < 3; ++i, ++point) {
      const std::string column = damaged.count(point) ? damaged.at(point) : std::to_string(300 + point);
      text += std::to_string(10 + point) + " 2 " + column + " 250 12.5 0 \n";
    }
  }
  WriteText("m.out", text);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Read("m.out", CountMeasurementLines("m.out")), 6);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("m.out: line 4 holds the damaged value '1e999'; the line is skipped"), std::string::npos) << said;
  EXPECT_NE(said.find("line 10 holds the damaged value 'nan'"), std::string::npos) << said;
  EXPECT_NE(said.find("line 14 holds the damaged value '-'"), std::string::npos) << said;
  ASSERT_EQ(records.size(), 6u);
  // Point 8 is undamaged and comes after the last damaged line, so its values 10 + 8 and 300 + 8
  // show that reading went on in step.
  EXPECT_EQ(records.back().azimuth, 18);
  EXPECT_EQ(records.back().column, 308);
}

// A walk cut short leaves a note line: read past in silence, the points kept.
TEST_F(MeasurementFilesTest, ANoteLineIsSkippedWithoutAWord) {
  // All zeros make this a run's start line, which is why the count below is 1 and not 2.
  ASSERT_EQ(WriteMeasurement(0, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(WriteMeasurement(10, 2, 300, 250, 12.5, 0), 0);
  ASSERT_EQ(WriteMeasurementNote("walk cut short: the tracker stopped after 1 of its 9 points"), 0);
  // Cutting from the last '#' to the end checks that the note is the file's final line and closed
  // by a line feed.
  EXPECT_EQ(ReadText(kMeasurementFile).substr(ReadText(kMeasurementFile).rfind('#')),
            "# walk cut short: the tracker stopped after 1 of its 9 points\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Read(kMeasurementFile, CountMeasurementLines(kMeasurementFile)), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The plus one covers a last line without a line feed, so the count may exceed the records: two
// lines that both end in one give 3, and an empty file gives 1.
TEST_F(MeasurementFilesTest, CountMeasurementLinesCountsLineFeedsPlusOne) {
  WriteText("m.out", "1 2 3 4\n5 6 7 8\n");
  EXPECT_EQ(CountMeasurementLines("m.out"), 3);
  WriteText("empty.out", "");
  EXPECT_EQ(CountMeasurementLines("empty.out"), 1);
  EXPECT_EQ(CountMeasurementLines("missing.out"), -1);
  // The single message belongs to the missing file; the empty one is counted in silence.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Selhalo otevreni souboru");
}

// One file layout with the records expected from it. The name becomes part of the test's name, so
// it must be unique and made of letters, digits or underscores.
struct ReaderCase {
  const char* name;
  const char* text;
  std::vector<double> azimuths;  // of the records kept, in order
  std::vector<double> columns;
  double zoom;  // the result's zoomValue afterwards; kUntouched when not set
};

// GoogleTest finds this by argument lookup, so it must stay in ReaderCase's namespace; without it
// a failure would print the struct's raw bytes.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

// No file in the table holds this value as a zoom, so finding it afterwards proves the reader did
// not write the field.
constexpr double kUntouched = -7.0;

class ReaderTest : public CalibrationDirTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ReaderTest, ReadsExactlyThePointsTheFileHolds) {
  const ReaderCase& c = GetParam();
  WriteText("m.out", c.text);
  read.zoomValue = kUntouched;
  // Makes the reader prove that it stores N even when it keeps nothing, as in the Empty case,
  // where 0 is expected.
  read.N = -1;

  const int n = Read("m.out", CountMeasurementLines("m.out"));

  EXPECT_EQ(n, static_cast<int>(c.azimuths.size()));
  EXPECT_EQ(read.N, n);
  std::vector<double> azimuths, columns;
  for (const MeasurementRecord& r : records) {
    azimuths.push_back(r.azimuth);
    columns.push_back(r.column);
  }
  EXPECT_EQ(azimuths, c.azimuths);
  EXPECT_EQ(columns, c.columns);
  EXPECT_EQ(read.zoomValue, c.zoom);
}

// Two leading zeros do not make a header: "0 0 0 40 0.35156 8" gives no record, yet "0 0 352 288
// 12.5 0" is a point. The zoom expected is the fifth value of the last point kept, so two runs
// give 25, while four-column files and bare headers leave it untouched.
const ReaderCase kReaderCases[] = {
    {"SixColumnsWithStartAndSizingLines",
     "0 0 0 0 0 0 \n0 0 0 40 0.35156 8 \n1.5 2 300 250 12.5 0 \n3 4 310 240 12.5 0 \n",
     {1.5, 3},
     {300, 310},
     12.5},
    {"TwoRunsAccumulated",
     "0 0 0 0 0 0 \n0 0 0 40 0.35156 8 \n1 2 300 250 12.5 0 \n3 4 310 240 12.5 0 \n"
     "0 0 0 0 0 0 \n0 0 0 40 0.52734 12 \n5 6 320 230 25 1 \n7 8 330 220 25 1 \n",
     {1, 3, 5, 7},
     {300, 310, 320, 330},
     25},
    {"StartLineWithoutSizingLine", "0 0 0 0 0 0 \n1 2 300 250 12.5 1 \n", {1}, {300}, 12.5},
    {"PointAtAzimuthAndElevationZeroIsKept",
     "0 0 0 0 0 0 \n0 0 0 40 0.35156 8 \n0 0 352 288 12.5 0 \n",
     {0},
     {352},
     12.5},
    {"FourColumns", "1 2 300 250\n3 4 310 240\n", {1, 3}, {300, 310}, kUntouched},
    {"FourColumnsAfterAZeroHeader", "0 0 0 0\n1 2 300 250\n", {1}, {300}, kUntouched},
    {"FourColumnsWithoutTrailingLineFeed", "1 2 300 250\n3 4 310 240", {1, 3}, {300, 310}, kUntouched},
    {"RecordWithMissingValuesIsNotKept", "0 0 0 0 0 0 \n1 2 300 250 12.5 0 \n3 4 310 \n", {1}, {300}, 12.5},
    {"TrailingLineFeedRepeatsNothing", "0 0 0 0 0 0 \n1 2 300 250 12.5 0 \n\n\n", {1}, {300}, 12.5},
    {"OnlyRunHeaders", "0 0 0 0 0 0 \n0 0 0 40 0.35156 8 \n", {}, {}, kUntouched},
    {"Empty", "", {}, {}, kUntouched},
};

INSTANTIATE_TEST_SUITE_P(Layouts, ReaderTest, ::testing::ValuesIn(kReaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeasurementFilesTest, LineCountLimitsTheRecords) {
  // Three four-value records share one physical line, so the limit of 2 bounds records and not
  // lines of text.
  WriteText("m.out", "1 2 300 250 3 4 310 240 5 6 320 230\n");
  EXPECT_EQ(Read("m.out", 2), 2);
  EXPECT_EQ(Read("missing.out", 2), -1);
}

TEST_F(MeasurementFilesTest, CalculatedFileHoldsTheMatrixAndTheResultColumns) {
  // Gives the matrix more digits than the file keeps, to pin the rounding: 23.88764 is written as
  // 23.8876. The lone 0 after the matrix is a field this test leaves at its default.
  CalibrationResult r = Matrix(798.5123, 789.9041, 0.132041, 23.88764, -15.81271);
  r.zoomValue = 12.5;
  r.modelCode = 7;
  r.factorValid = 1;
  r.N = 25;

  const std::string path = WriteCalculated(r);

  EXPECT_TRUE(IsStampedName(path, "./calculated_data/calculated_")) << path;
  EXPECT_EQ(ReadText(path), "798.512 789.904 0.132041 23.8876 -15.8127 0 12.5 7 1 25 \n");
}

TEST_F(MeasurementFilesTest, ResultsWithinOneSecondAreAllKept) {
  std::vector<std::string> paths;
  paths.reserve(3);
  // The first matrix value, 800 to 802, marks each result, so the check below can tell whether a
  // returned path leads to its own content.
  for (int i = 0; i < 3; ++i) paths.push_back(WriteCalculated(Matrix(800 + i, 790, 0, 24, -16)));
  ASSERT_EQ(FilesStartingWith("calculated_data", "calculated_").size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadText(paths[i]).substr(0, 4), std::to_string(800 + i) + " ") << paths[i];
  // A taken name gets the next suffix before ".txt": calculated_<stamp>_2.txt.
  if (IsStampedName(paths[0], "./calculated_data/calculated_") &&
      paths[0] == paths[2].substr(0, paths[0].size() - 4) + ".txt") {
    // Reached when the first and third names share a stamp, which means the second does too.
    // Taking off 4 characters removes ".txt".
    EXPECT_EQ(paths[1], paths[0].substr(0, paths[0].size() - 4) + "_2.txt");
    EXPECT_EQ(paths[2], paths[0].substr(0, paths[0].size() - 4) + "_3.txt");
  }
}

}  // namespace
