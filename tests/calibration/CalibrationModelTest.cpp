// The calibration file: saving, loading, and the working directory around them.
#include "calibration/CalibrationFile.h"
#include "calibration/CalibrationModel.h"
#include "tests/calibration/CalibrationTestSupport.h"

namespace {

class CalibrationModelTest : public CalibrationDirTest {
 protected:
  // carriedValue keeps its initial value here, which the saved records show as 0; a test that
  // needs another sets it afterwards.
  static CalibrationModel ModelAtZoom(double zoom, double k11) {
    CalibrationModel m;
    m.SetMatrix(k11, 789.904, 0, 23.8876, -15.8127);
    m.zoomValue = zoom;
    m.modelCode = 7;
    m.factorValid = 1;
    m.gridPoints = 25;
    return m;
  }

  // A record holds the five matrix values, then carriedValue, zoom, model code, factor flag and
  // grid points. The zooms here are 10, 25 and 40, and the middle record alone carries a 3.
  const std::string kThreeZooms =
      "100 100 0 1 2 0 10 5 1 9 \n"
      "250 250 0 1 2 3 25 5 1 9 \n"
      "400 400 0 1 2 0 40 5 1 9 \n";
};

TEST_F(CalibrationModelTest, NewModelHoldsMinusOneAndTheWorkingDirectory) {
  CalibrationModel m;
  // Valid indexes are 0 to 4. The loop goes one past both ends because an index out of range also
  // answers -1, and still does so once the matrix is set.
  for (int i = -1; i <= 5; ++i) EXPECT_EQ(m.MatrixValue(i), -1.0) << i;
  EXPECT_EQ(m.zoomValue, -1.0);
  EXPECT_EQ(m.modelCode, -1);
  EXPECT_EQ(m.startDirectory, std::filesystem::current_path().string());
  m.SetMatrix(1, 2, 3, 4, 5);
  EXPECT_EQ(m.MatrixValue(0), 1);
  EXPECT_EQ(m.MatrixValue(4), 5);
  EXPECT_EQ(m.MatrixValue(5), -1.0);
}

TEST_F(CalibrationModelTest, ProcessModelIsCreatedOnce) {
  CalibrationModel* first = CreateCalibrationModel();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CreateCalibrationModel(), first);
  EXPECT_EQ(CalibrationModelInstance(), first);
}

// A save drops the records that share the model's zoom and appends the new one, so the zoom 25
// record moves from the middle to the end.
TEST_F(CalibrationModelTest, SavingTwiceWithOneZoomKeepsOneRecordAtTheEnd) {
  WriteText("cal.txt", kThreeZooms);
  CalibrationModel m = ModelAtZoom(25, 798.512);
  m.savePath = "cal.txt";
  ASSERT_TRUE(m.SaveCalibration());
  // A different k11 tells the second save from the first; 798.512 must not survive in the file.
  m.SetMatrix(801.25, 789.904, 0, 23.8876, -15.8127);
  ASSERT_TRUE(m.SaveCalibration());

  EXPECT_EQ(ReadText("cal.txt"),
            "100 100 0 1 2 0 10 5 1 9 \n"
            "400 400 0 1 2 0 40 5 1 9 \n"
            "801.25 789.904 0 23.8876 -15.8127 0 25 7 1 25 \n");
  EXPECT_FALSE(std::filesystem::exists("cal.txt.tmp"));
  EXPECT_FALSE(std::filesystem::exists("temp.txt"));
}

TEST_F(CalibrationModelTest, SavingIntoAMissingFileCreatesItWithTheRecord) {
  CalibrationModel m = ModelAtZoom(12.5, 798.512);
  EXPECT_TRUE(LoadOrSaveCalibration(m, 'o', (dir_ / "new.txt").string()));
  EXPECT_EQ(ReadText("new.txt"), "798.512 789.904 0 23.8876 -15.8127 0 12.5 7 1 25 \n");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(CalibrationModelTest, SaveAndLoadRoundTrip) {
  CalibrationModel saved = ModelAtZoom(12.5, 798.512);
  // A value other than the initial one proves that the field really travels through the file.
  saved.carriedValue = 3;
  ASSERT_TRUE(LoadOrSaveCalibration(saved, 'o', "cal.txt"));
  CalibrationModel loaded;
  ASSERT_TRUE(LoadOrSaveCalibration(loaded, 'i', "cal.txt"));
  // Exact comparison works because these values have at most six significant digits and are
  // written out in full.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(loaded.MatrixValue(i), saved.MatrixValue(i)) << i;
  EXPECT_EQ(loaded.carriedValue, 3);
  EXPECT_EQ(loaded.zoomValue, 12.5);
  EXPECT_EQ(loaded.modelCode, 7);
  EXPECT_EQ(loaded.factorValid, 1);
  EXPECT_EQ(loaded.gridPoints, 25);
}

// The temporary file is written beside the calibration file and replaces it
// only when complete: a save that cannot finish leaves the file as it was.
TEST_F(CalibrationModelTest, FailedSaveLeavesTheFileWhole) {
  WriteText("cal.txt", kThreeZooms);
  // A directory that holds the temporary file's name makes opening it for writing fail.
  std::filesystem::create_directory("cal.txt.tmp");  // the temporary file cannot be created
  CalibrationModel m = ModelAtZoom(25, 798.512);
  EXPECT_FALSE(LoadOrSaveCalibration(m, 'o', "cal.txt"));
  EXPECT_EQ(messages_, std::vector<std::string>{"FILE DOES NOT EXISTS."});
  // The old zoom 25 record is still there too: nothing is removed from the file before its
  // replacement is ready.
  EXPECT_EQ(ReadText("cal.txt"), kThreeZooms);
  EXPECT_FALSE(std::filesystem::exists("temp.txt"));
}

TEST_F(CalibrationModelTest, FailedReplacementLeavesNoTemporaryFile) {
  std::filesystem::create_directory("cal.txt");  // a directory cannot be replaced by a file
  // Here the temporary file can be written and the failure comes at the replacement, so the call
  // has to delete what it wrote.
  EXPECT_FALSE(RemoveZoomRecords("cal.txt", 25));
  EXPECT_TRUE(std::filesystem::is_directory("cal.txt"));
  EXPECT_FALSE(std::filesystem::exists("cal.txt.tmp"));
}

TEST_F(CalibrationModelTest, RemoveZoomRecordsKeepsTheOthersInOrder) {
  // The extra zoom 25 record at the end shows that removal does not stop at the first match. The
  // line that cannot be read as a record is dropped as well.
  WriteText("cal.txt", kThreeZooms + "not a record\n100 100 0 1 2 0 25 5 1 9 \n");
  EXPECT_TRUE(RemoveZoomRecords("cal.txt", 25));
  EXPECT_EQ(ReadText("cal.txt"), "100 100 0 1 2 0 10 5 1 9 \n400 400 0 1 2 0 40 5 1 9 \n");
  // A missing file counts as success. ReadText gives an empty string for a missing file as well as
  // an empty one, so the next check accepts either.
  EXPECT_TRUE(RemoveZoomRecords("missing.txt", 25));
  EXPECT_EQ(ReadText("missing.txt"), "");
}

TEST_F(CalibrationModelTest, RecordWithK11ZeroDoesNotLoadAndTheMatrixKeepsItsValues) {
  WriteText("cal.txt", "0 250 0 1 2 3 25 5 1 9 \n");
  // The model starts with a usable matrix, so a partial overwrite would show: k22 must stay
  // 789.904 although the record offers 250.
  CalibrationModel m = ModelAtZoom(12.5, 798.512);
  EXPECT_FALSE(LoadOrSaveCalibration(m, 'i', "cal.txt"));
  EXPECT_EQ(messages_,
            std::vector<std::string>{"FILE DOES NOT EXISTS\nOR\nBAD INPUT DATA FORMAT.\nPlease check it ;)."});
  EXPECT_EQ(m.k11(), 798.512);
  EXPECT_EQ(m.k22(), 789.904);
  EXPECT_EQ(m.zoomValue, 25);  // the other fields keep what was read
  EXPECT_EQ(m.carriedValue, 3);
}

TEST_F(CalibrationModelTest, LoadTakesTheRequestedRecord) {
  WriteText("cal.txt", kThreeZooms);
  CalibrationModel m;
  m.loadPath = "cal.txt";
  // Records are counted from 0, so 1 is the zoom 25 record and 3 lies past the end of the three.
  ASSERT_TRUE(m.LoadCalibration(1));
  EXPECT_EQ(m.k11(), 250);
  EXPECT_EQ(m.zoomValue, 25);
  EXPECT_FALSE(m.LoadCalibration(3));
  ASSERT_TRUE(LoadOrSaveCalibration(m, 'i', "cal.txt"));
  EXPECT_EQ(m.k11(), 100);  // the dialog loads the first record only
}

TEST_F(CalibrationModelTest, LoadOfAMissingFileFails) {
  CalibrationModel m;
  // The failure is reported twice, on standard output and through the message sink, and the two
  // are checked separately.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(LoadOrSaveCalibration(m, 'i', "missing.txt"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to open file\n");
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(m.k11(), -1.0);
}

TEST_F(CalibrationModelTest, SuccessfulLoadOrSaveRestoresTheStartDirectory) {
  WriteText("cal.txt", kThreeZooms);
  // The model notes the working directory when it is constructed, so it has to exist before the
  // directory changes.
  CalibrationModel m;
  std::filesystem::create_directory("elsewhere");
  std::filesystem::current_path("elsewhere");
  // The path is absolute because a relative one would be looked up in the new directory.
  ASSERT_TRUE(LoadOrSaveCalibration(m, 'i', (dir_ / "cal.txt").string()));
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(m.startDirectory));

  // The relative name resolves only because the successful load has just gone back to the start
  // directory.
  std::filesystem::current_path("elsewhere");
  EXPECT_FALSE(LoadOrSaveCalibration(m, 'i', "missing.txt"));  // a failure does not restore it
  EXPECT_EQ(std::filesystem::current_path().filename(), "elsewhere");

  EXPECT_TRUE(LoadOrSaveCalibration(m, 'x', "ignored"));  // another mode only restores
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(m.startDirectory));
}

}  // namespace
