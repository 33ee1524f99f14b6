// measure.out, the point files, the calculated file and the reader's layouts.
#include <cctype>

#include "calibration/CalculatedFile.h"
#include "calibration/CalibrationResult.h"
#include "calibration/MeasurementFiles.h"
#include "tests/calibration/CalibrationTestSupport.h"

namespace {

class MeasurementFilesTest : public CalibrationDirTest {};

// prefix + "MM-DD-YY_hh-mm-ss.txt"
bool IsStampedName(const std::string& name, const std::string& prefix) {
  const std::string shape = prefix + "99-99-99_99-99-99.txt";
  if (name.size() != shape.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (shape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(name[i])) : name[i] != shape[i]) return false;
  }
  return true;
}

TEST_F(MeasurementFilesTest, WriteMeasurementAppendsLinesAndKeepsTheLastInThePointFile) {
  EXPECT_EQ(WriteMeasurement(10.0195, -2.46094, 318, 250, 12.5, 0), 0);
  EXPECT_EQ(WriteMeasurement(0.000123456789, 1234567.0, 0, 40, 0.35156, 1), 0);

  EXPECT_EQ(ReadText("measured_data/measure.out"),
            "10.0195 -2.46094 318 250 12.5 0 \n"
            "0.000123457 1.23457e+06 0 40 0.35156 1 \n");
  auto points = FilesStartingWith("measured_data", "measured_");
  ASSERT_FALSE(points.empty());
  for (const auto& p : points) {
    EXPECT_TRUE(IsStampedName(p.filename().string(), "measured_")) << p;
  }
  // Both calls fall in one second unless a second boundary lies between them.
  if (points.size() == 1) {
    EXPECT_EQ(ReadText(points[0]), "0.000123457 1.23457e+06 0 40 0.35156 1 \n");
  }
  EXPECT_LE(points.size(), 2u);
}

TEST_F(MeasurementFilesTest, FolderThatCannotBeCreatedShowsTheMessageAndWritesNothing) {
  WriteText("measured_data", "a file in the folder's place");
  EXPECT_EQ(WriteMeasurement(1, 2, 3, 4, 5, 0), 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Can't create folder.\nPlease control your rights for this.");
  EXPECT_EQ(ReadText("measured_data"), "a file in the folder's place");
}

TEST_F(MeasurementFilesTest, MeasurementFileThatCannotBeOpenedReturns2) {
  std::filesystem::create_directories("measured_data/measure.out");
  EXPECT_EQ(WriteMeasurement(1, 2, 3, 4, 5, 0), 2);
}

TEST_F(MeasurementFilesTest, CountMeasurementLinesCountsLineFeedsPlusOne) {
  WriteText("m.out", "1 2 3 4\n5 6 7 8\n");
  EXPECT_EQ(CountMeasurementLines("m.out"), 3);
  WriteText("empty.out", "");
  EXPECT_EQ(CountMeasurementLines("empty.out"), 1);
  EXPECT_EQ(CountMeasurementLines("missing.out"), -1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Selhalo otevreni souboru");
}

struct ReaderCase {
  const char* name;
  const char* text;
  std::vector<double> azimuths;  // of the records kept, in order
  std::vector<double> columns;
  double zoom;  // calibrationResult.zoomValue afterwards; kUntouched when not set
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

constexpr double kUntouched = -7.0;

class ReaderTest : public CalibrationDirTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ReaderTest, ReadsExactlyThePointsTheFileHolds) {
  const ReaderCase& c = GetParam();
  WriteText("m.out", c.text);
  calibrationResult.zoomValue = kUntouched;
  calibrationResult.N = -1;

  const int n = ReadMeasurements("m.out", CountMeasurementLines("m.out"));

  EXPECT_EQ(n, static_cast<int>(c.azimuths.size()));
  EXPECT_EQ(calibrationResult.N, n);
  std::vector<double> azimuths, columns;
  for (const MeasurementRecord& r : measurementRecords) {
    azimuths.push_back(r.azimuth);
    columns.push_back(r.column);
  }
  EXPECT_EQ(azimuths, c.azimuths);
  EXPECT_EQ(columns, c.columns);
  EXPECT_EQ(calibrationResult.zoomValue, c.zoom);
}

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
  WriteText("m.out", "1 2 300 250 3 4 310 240 5 6 320 230\n");
  EXPECT_EQ(ReadMeasurements("m.out", 2), 2);
  EXPECT_EQ(ReadMeasurements("missing.out", 2), -1);
}

TEST_F(MeasurementFilesTest, CalculatedFileHoldsTheMatrixAndTheResultColumns) {
  calibrationResult.zoomValue = 12.5;
  calibrationResult.modelCode = 7;
  calibrationResult.factorValid = 1;
  calibrationResult.N = 25;

  const std::string path = WriteCalculated(798.5123, 789.9041, 0.132041, 23.88764, -15.81271);

  EXPECT_TRUE(IsStampedName(path, "./calculated_data/calculated_")) << path;
  EXPECT_EQ(ReadText(path), "798.512 789.904 0.132041 23.8876 -15.8127 0 12.5 7 1 25 \n");
}

}  // namespace
