/*
 * Writes small parameter files, has LoadParameters read them into the global parameters, and
 * compares the fields and the reported problems with what is expected. The fixture resets the
 * global set before a test, and the table-driven tests reset it again before each row, because a
 * refused line leaves the old value standing. The early tests load without asking for problems and
 * look at values alone; the later ones go through Problems, which collects the loader's messages
 * as text. The save tests run the other way, from the global set to a file, and check its text or
 * load it again after a reset.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "settings/ParameterSet.h"

namespace {

// Holds one file path per process and the reset that the tests start from. The loader writes into
// a global, so what a test sets stays there until the next ResetParameters.
class ParameterFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetParameters(); }
  // The error_code overload of remove does not throw, which matters because a test usually creates
  // only some of these files. The list has to name the suffixes the tests append to path_; a file
  // with a new suffix stays behind until it is added here.
  void TearDown() override {
    std::error_code ignored;
    for (const char* suffix : {"", ".empty", ".garbage", ".saved"}) std::filesystem::remove(path_ + suffix, ignored);
  }
  // CTest runs each case in a process of its own, two at a time: one file a process.
  std::string path_ = ::testing::TempDir() + "params_test_" + std::to_string(getpid()) + ".par";

  // Replaces the file and loads it, dropping any problems found. It does not reset, so a key the
  // text leaves out keeps its value from before the call; callers that loop reset first.
  void Load(const std::string& text) {
    // The stream is a temporary that is destroyed at the semicolon, so the text is flushed and the
    // file closed before LoadParameters opens it. A named stream would need a close first.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
    LoadParameters(path_);
  }
};

// Gives the whole file byte for byte. A file that cannot be opened gives an empty string and no
// error, so a caller that needs the file has to check for that.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The defaults are what SaveParameters writes after a reset: the checked-in
// defaults.par beside this test (after a change of a default, write it again
// with SaveParameters and read the difference before checking it in).
TEST_F(ParameterFileTest, MissingOrEmptyFileGivesDefaults) {
  // The test runner has to set this variable to the root of the source tree; without it the test
  // fails at once and is not skipped.
  const char* source = std::getenv("ORBIVEX_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string golden = Contents(std::string(source) + "/tests/settings/defaults.par");
  // Without this check a golden file that was not found would compare as empty text, and the
  // failure would look like a difference in the defaults.
  ASSERT_FALSE(golden.empty());
  // The text "<missing>" is a marker and is never written to a file: it selects the path that does
  // not exist. The empty text goes through Load, which leaves a file of zero length.
  for (const std::string& text : {std::string("<missing>"), std::string("")}) {
    ResetParameters();
    if (text == "<missing>") {
      LoadParameters("/nonexistent/Ini_parameters.par");
    } else {
      Load(text);
    }
    // Saving to a sibling name keeps the output apart from the input file at path_. The comparison
    // that follows is of raw bytes, so spacing, order and comments of the saved file count as much
    // as the values.
    ASSERT_EQ(SaveParameters(path_ + ".saved"), 0);
    EXPECT_EQ(Contents(path_ + ".saved"), golden) << text;
    // What SaveParameters does not write: the fixed window limits and the keys it leaves out.
    const ParameterSet& p = parameters;
    EXPECT_EQ(p.window_max_height, 60u);
    EXPECT_EQ(p.window_min_width, 10u);
    EXPECT_EQ(p.tracking_row, 20);
    EXPECT_EQ(p.tracking_col, 20);
    EXPECT_EQ(p.CAN_speed, 0);
    EXPECT_TRUE(p.data_path.empty());
    EXPECT_TRUE(p.CAN_interface.empty());
    EXPECT_EQ(p.camera[1].orientation, 1);
    EXPECT_EQ(p.camera[0].focal_lng[4], 1.0);
    EXPECT_EQ(p.camera[1].rel_zoom[0], 256.0);
  }
}

// One line of a parameter file, the field to look at and the value it should have after the load.
struct LineCase {
  const char* text;
  // A function and not a value, because the table is built before any line is loaded and the field
  // must be read afterwards. Returning double lets integer, atomic and real fields share one
  // table; 32-bit integers fit in it exactly.
  std::function<double()> field;
  double expected;
};

TEST_F(ParameterFileTest, LinesStoreTheirValues) {
  const auto& p = parameters;
  const LineCase cases[] = {
      {"window_height = 40   # a comment", [&] { return p.window_height.load(); }, 40},
      {"window_height=40", [&] { return p.window_height.load(); }, 40},
      {"\twindow_height =\t40\r", [&] { return p.window_height.load(); }, 40},
      {"Window_height = 40", [&] { return p.window_height.load(); }, 20},
      {"# window_height = 40", [&] { return p.window_height.load(); }, 20},
      {"window_height 40", [&] { return p.window_height.load(); }, 20},
      {"window_height = abc", [&] { return p.window_height.load(); }, 20},
      {"window_height = 40px", [&] { return p.window_height.load(); }, 20},
      {"window_height = 40", [&] { return p.update_height.load(); }, 30},
      {"tracking_row = -15", [&] { return p.tracking_row.load(); }, -15},
      {"lost_timeout = +250", [&] { return p.lost_timeout; }, 250},
      {"alpha = 0.12345", [&] { return p.alpha; }, 0.123},
      {"alpha = 0.0005", [&] { return p.alpha; }, 0.001},
      {"err_trash = 12.25", [&] { return p.err_trash; }, 12.3},
      {"err_trash = abc", [&] { return p.err_trash; }, 1000.0},
      {"err_trash = 0X10", [&] { return p.err_trash; }, 1000.0},
      {"err_trash = 1e12", [&] { return p.err_trash; }, 1000.0},
      {"err_trash = nan", [&] { return p.err_trash; }, 1000.0},
      {"dyn_trash_min = 7", [&] { return p.dyn_trash_min; }, 7.0},
      {"CAN_device = kvaser", [&] { return p.CAN_device; }, 2},
      {"CAN_device = KVASER", [&] { return p.CAN_device; }, 2},
      {"CAN_device = PCAN", [&] { return p.CAN_device; }, 1},
      {"CAN_device =", [&] { return p.CAN_device; }, 1},
      {"CAN_speed = 125", [&] { return p.CAN_speed; }, 125},
      {"rotation_compensation = 0", [&] { return p.rotation_compensation; }, 0},
      {"rotation_compensation = 2", [&] { return p.rotation_compensation; }, 1},
      {"report_confidence = 1", [&] { return p.report_confidence; }, 1},
      {"report_confidence = 2", [&] { return p.report_confidence; }, 0},
      {"search_width[3] = 11", [&] { return p.search_width; }, 11},
      {"search_width [3] = 11", [&] { return p.search_width; }, 20},
  };
  for (const LineCase& c : cases) {
    // Without the reset a refused line would show the value of the row before it, and 40 left over
    // from an accepted window_height would hide or fake a result.
    ResetParameters();
    Load(std::string(c.text) + "\n");
    EXPECT_DOUBLE_EQ(c.field(), c.expected) << c.text;
  }
}

TEST_F(ParameterFileTest, TextValuesKeepBlanksAndEqualsButNoComment) {
  // Only the first "=" separates key and value, so "a=b" survives inside the path. Blanks within a
  // value stay, those at its ends go: "  x y " is read as "x y". The text from "#" on is cut off
  // together with the blank before it.
  Load("data_path = my frames/a=b/%04d.png # comment\nlast_selected_file =  x y \nCAN_interface = slcan:/dev/pts/4\n");
  EXPECT_EQ(parameters.data_path, "my frames/a=b/%04d.png");
  EXPECT_EQ(parameters.last_selected_file, "x y");
  EXPECT_EQ(parameters.CAN_interface, "slcan:/dev/pts/4");
}

TEST_F(ParameterFileTest, LaterKeyWinsAndLongLineEndsReading) {
  // The two long lines sit on either side of the limit. The one of 1023 characters is passed over
  // and reading goes on, so lost_timeout becomes 11; the one of 1024 ends the reading, so the 12
  // behind it is not seen.
  Load("window_width = 30\nwindow_width = 24\nlost_timeout = 10\n" + std::string(1023, 'a') + "\nlost_timeout = 11\n" +
       std::string(1024, 'b') + "\nlost_timeout = 12\n");
  EXPECT_EQ(parameters.window_width, 24u);
  EXPECT_EQ(parameters.lost_timeout, 11);
}

TEST_F(ParameterFileTest, CameraSections) {
  // The camera lines go to the camera that the last "&_camera" line selected. The index on
  // cam_orientation does not matter, while cam_focal_lng is dropped when its index is missing or
  // is 5. Selecting camera 2, which does not exist, leaves the lines after it without a target.
  Load(
      "cam_focal_lng[0] = 9\n"  // before any camera: ignored
      "&_camera = 1\n"
      "cam_orientation[7] = -1\n"
      "cam_rel_zoom[0] = 0x100\n"
      "cam_rel_zoom[1] = 0X100\n"
      "cam_rel_zoom[2] = 1A00x\n"
      "cam_rel_zoom[3] = 512.5\n"
      "cam_focal_lng[4] = 12.5\n"
      "cam_focal_lng[5] = 13\n"
      "cam_focal_lng = 14\n"
      "&_camera = 2\n"
      "cam_focal_lng[0] = 15\n");
  const CameraOptics& c0 = parameters.camera[0];
  const CameraOptics& c1 = parameters.camera[1];
  EXPECT_EQ(c0.focal_lng[0], 1.0);
  EXPECT_EQ(c1.orientation, -1);
  EXPECT_EQ(c1.rel_zoom[0], 256.0);
  EXPECT_EQ(c1.rel_zoom[1], 256.0);
  EXPECT_EQ(c1.rel_zoom[2], 256.0);  // refused, and named (see ZoomPositionsAreReadStrictly)
  EXPECT_EQ(c1.rel_zoom[3], 512.5);
  EXPECT_EQ(c1.focal_lng[4], 12.5);
  // Still the default: neither the 14 without an index nor the 15 that follows "&_camera = 2" may
  // land in camera 1.
  EXPECT_EQ(c1.focal_lng[0], 1.0);
  EXPECT_EQ(c1.focal_lng[1], 1.0);
}

TEST_F(ParameterFileTest, BinaryGarbageIsHarmless) {
  std::string garbage;
  // 7919 is odd, so the products modulo 256 run through all 256 byte values, 16 times over in 4096
  // steps. NUL, line ends and "#" are therefore among them.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) % 256);
  const char line[] = "\nwindow_width = 3\0junk\n";  // the NUL and what follows it too
  // The explicit length carries the NUL inside the line into the file; building the string from
  // the pointer alone would stop there. The 1 taken off is the terminator that the literal adds at
  // its end.
  Load(garbage + std::string(line, sizeof line - 1));
  // Passes whether the line was taken as 3 or the default of 20 was kept. What counts is that the
  // load comes back and leaves a usable width.
  EXPECT_GE(parameters.window_width, 3u);
}

// The values differ from the defaults that other tests show, such as 24 against 20 for
// window_height and 2.5 against 3 for dyn_trash_mul, so a key lost on the way would come back as
// its default. Real values chosen here also have to survive the rounding on load, as 0.25 and
// 800.5 do; otherwise the exact comparisons below would fail.
TEST_F(ParameterFileTest, SaveThenLoadRestoresWhatTheFileCarries) {
  ParameterSet& p = parameters;
  p.window_height = 24;
  p.window_width = 28;
  p.update_height = 34;
  p.update_width = 40;
  p.search_height = 16;
  p.search_width = 11;
  p.alpha = 0.25;
  p.err_trash = 800.5;
  p.dyn_trash_mul = 2.5;
  p.dyn_trash_min = 40;
  p.dyn_trash_lost_inc = 1.5;
  p.lost_timeout = 2000;
  p.stop_after_lost = 0;
  p.predict_type = 0;
  p.predict_length = 7;
  p.predict_active_skip = 1;
  p.predict_lost_skip = 3;
  p.rotation_compensation = 0;
  p.max_energy = 1000;
  p.tracker_mode = 1;
  p.report_confidence = 1;
  p.output_rect_line_width = 3;
  p.last_selected_file = "calib one.txt";
  p.auto_start = 1;
  p.video_device = 0;
  p.detection_scale = 2;
  p.image_flip = 1;
  p.draw_res = 1;
  p.CAN_device = 2;
  p.CAN_port = 3;
  ASSERT_EQ(SaveParameters(path_), 0);

  // Clears the values set above. Without it the checks would pass even if the load stored nothing.
  ResetParameters();
  LoadParameters(path_);
  EXPECT_EQ(p.window_height, 24u);
  EXPECT_EQ(p.window_width, 28u);
  EXPECT_EQ(p.update_height, 34u);
  EXPECT_EQ(p.update_width, 40u);
  EXPECT_EQ(p.search_height, 16);
  EXPECT_EQ(p.search_width, 11);
  EXPECT_EQ(p.alpha, 0.25);
  EXPECT_EQ(p.err_trash, 800.5);
  EXPECT_EQ(p.dyn_trash_mul, 2.5);
  EXPECT_EQ(p.dyn_trash_min, 40);
  EXPECT_EQ(p.dyn_trash_lost_inc, 1.5);
  EXPECT_EQ(p.lost_timeout, 2000);
  EXPECT_EQ(p.stop_after_lost, 0);
  EXPECT_EQ(p.predict_type, 0);
  EXPECT_EQ(p.predict_length, 7);
  EXPECT_EQ(p.predict_active_skip, 1);
  EXPECT_EQ(p.predict_lost_skip, 3);
  EXPECT_EQ(p.rotation_compensation, 0);
  EXPECT_EQ(p.max_energy, 1000);
  EXPECT_EQ(p.tracker_mode, 1);
  EXPECT_EQ(p.report_confidence, 1);
  EXPECT_EQ(p.output_rect_line_width, 3u);
  EXPECT_EQ(p.last_selected_file, "calib one.txt");
  EXPECT_EQ(p.auto_start, 1);
  EXPECT_EQ(p.video_device, 0);
  EXPECT_EQ(p.detection_scale, 2);
  EXPECT_EQ(p.image_flip, 1);
  EXPECT_EQ(p.draw_res, 0) << "its line is written as draw_results, which the reader does not know";
  EXPECT_EQ(p.CAN_device, 2);
  EXPECT_EQ(p.CAN_port, 3);
}

// Pins parts of the written text that people and other readers of the file see: the heading, the
// alignment, the section titles and numbers without trailing zeros, such as 0.1 and 1000.
TEST_F(ParameterFileTest, SavedLayout) {
  ASSERT_EQ(SaveParameters(path_), 0);
  std::ifstream in(path_);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 38 is the length of the expected text, line ends included; a change of the heading needs both
  // changed together.
  EXPECT_EQ(text.substr(0, 38), "# Tracker parameter file\n#\n\n# Detector");
  EXPECT_NE(text.find("\n  window_width  = 20\n"), std::string::npos);
  EXPECT_NE(text.find("\n  alpha = 0.1\n  err_trash = 1000\n  dyn_trash_mul = 3\n"), std::string::npos);
  EXPECT_NE(text.find("\n  draw_results = 0\n\n# CAN Bus parameters\n\n  CAN_device = Canlab\n  CAN_port = -1\n"),
            std::string::npos);
  // The loader knows data_path but the writer leaves it out, so this setting does not survive a
  // save and load.
  EXPECT_EQ(text.find("data_path"), std::string::npos);
}

// Joined problems of one load, for matching.
std::string Problems(const std::string& path) {
  std::vector<std::string> problems;
  // Passing the vector is what makes the messages available to the test; the plain call in Load
  // goes without it.
  LoadParameters(path, &problems);
  std::string joined;
  // Each problem ends in a line break, so a caller can count problems by counting breaks, and can
  // match a break to show that a message ends there. A load without problems gives an empty
  // string.
  for (const std::string& p : problems) joined += p + "\n";
  return joined;
}

TEST_F(ParameterFileTest, UnusableFilesAreNamedAndLeaveTheDefaults) {
  const std::string dir = ::testing::TempDir() + "params_dir";
  // Succeeds as well when the directory is there from an earlier run.
  std::filesystem::create_directories(dir);
  const std::string fifo = ::testing::TempDir() + "params_fifo";
  ::unlink(fifo.c_str());
  // mkfifo fails if the name exists, hence the unlink just before it, which clears a pipe left by
  // a run that was cut short. Its own result is not needed.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no writer: reading it would block
  std::ofstream(path_ + ".empty", std::ios::trunc).close();
  std::ofstream(path_ + ".garbage", std::ios::trunc) << "\x7f\x45LF junk\nnot a key line\n";
  // The first four paths are refused for what they are, the last two for what they hold.
  struct Case {
    std::string path, says;
  } cases[] = {
      {"/nonexistent/Ini_parameters.par", "/nonexistent/Ini_parameters.par: No such file or directory"},
      {dir, dir + ": is a directory"},
      {fifo, fifo + ": is a pipe"},
      {"/dev/zero", "/dev/zero: is a device"},
      {path_ + ".empty", "the file is empty"},
      {path_ + ".garbage", "no parameter key in the file"},
  };
  for (const Case& c : cases) {
    ResetParameters();
    const std::string problems = Problems(c.path);
    EXPECT_NE(problems.find(c.says), std::string::npos) << c.path << " said: " << problems;
    EXPECT_NE(problems.find(c.path), std::string::npos) << problems;
    // One problem for the whole file. For the garbage file this means that the message about the
    // missing keys replaces the separate ones that its lines without "=" would get.
    EXPECT_EQ(std::count(problems.begin(), problems.end(), '\n'), 1) << "said once: " << problems;
    EXPECT_EQ(parameters.window_height, 20u);
  }
  ::unlink(fifo.c_str());
}

// Once a line is too long nothing after it is stored, but the rest is still scanned for keys, so
// that the user learns which settings were lost.
TEST_F(ParameterFileTest, LongLineNamesTheKeysNotRead) {
  std::ofstream(path_, std::ios::binary | std::ios::trunc)
      << "lost_timeout = 10\n"
      << std::string(1024, 'b') << "\nwindow_height = 30\n&_camera = 0\nwindow_height = 32\n";
  const std::string problems = Problems(path_);
  EXPECT_NE(problems.find("line 2 is 1024 characters or longer"), std::string::npos) << problems;
  // window_height stands twice behind the long line and is listed once, in the order of first
  // appearance. The line break in the pattern shows that the list ends after &_camera.
  EXPECT_NE(problems.find("keys not read: window_height, &_camera\n"), std::string::npos) << problems;
  EXPECT_EQ(parameters.lost_timeout, 10);
  EXPECT_EQ(parameters.window_height, 20u);
}

// The bounds themselves are accepted, as 510 for window_width and 1 for alpha show. Large integers
// must be judged before they are narrowed: 4294967295 would turn into -1 in 32 bits, which is a
// plausible tracking_row, and the value with 23 digits does not even fit in 64 bits. An err_trash
// of 0.04 lies below the lower bound of 0.1 and is refused, not rounded.
TEST_F(ParameterFileTest, ValuesOutsideTheirRangeAreRefusedWithAWarning) {
  const auto& p = parameters;
  const struct {
    const char* text;
    std::function<double()> field;
    // The default of the field for a refused line, or the new value for an accepted one.
    double kept;
    const char* says;  // nullptr: accepted without a word
  } cases[] = {
      {"window_height = 100000", [&] { return p.window_height.load(); }, 20,
       "window_height = 100000 is outside 2..510; keeping 20"},
      {"window_height = -5", [&] { return p.window_height.load(); }, 20, "is outside 2..510"},
      {"window_width = 510", [&] { return p.window_width.load(); }, 510, nullptr},
      {"tracking_row = 4294967295", [&] { return p.tracking_row.load(); }, 20, "tracking_row = 4294967295 is outside"},
      {"tracking_col = 99999999999999999999999", [&] { return p.tracking_col.load(); }, 20, "is outside"},
      {"search_height = 0", [&] { return p.search_height; }, 20, "is outside 1..1024"},
      {"lost_timeout = -1", [&] { return p.lost_timeout; }, 3000, "is outside 0..2147483647"},
      {"output_rect_line_width = -1", [&] { return p.output_rect_line_width; }, 2, "is outside 0..4294967295"},
      {"err_trash = 1e12", [&] { return p.err_trash; }, 1000.0,
       "err_trash = 1e12 is outside 0.1..214748364.7; keeping 1000"},
      {"update_height = abc", [&] { return p.update_height.load(); }, 30,
       "update_height = abc is not a number; keeping 30"},
      // Text behind the number: the value is not taken.
      {"tracker_mode = 1x", [&] { return p.tracker_mode; }, 0,
       "tracker_mode = 1x has \"x\" after the number; keeping 0"},
      {"window_height = 40.5", [&] { return p.window_height.load(); }, 20, "has \".5\" after the number"},
      {"err_trash = 12,5", [&] { return p.err_trash; }, 1000.0, "err_trash = 12,5 has \",5\" after the number"},
      // The real-valued keys' working ranges.
      {"alpha = 5", [&] { return p.alpha; }, 0.1, "alpha = 5 is outside 0..1; keeping 0.1"},
      {"alpha = -1", [&] { return p.alpha; }, 0.1, "is outside 0..1"},
      {"alpha = 1", [&] { return p.alpha; }, 1.0, nullptr},
      {"err_trash = -1", [&] { return p.err_trash; }, 1000.0, "err_trash = -1 is outside 0.1..214748364.7"},
      {"err_trash = 0.04", [&] { return p.err_trash; }, 1000.0, "is outside 0.1.."},
      {"dyn_trash_mul = -3", [&] { return p.dyn_trash_mul; }, 3.0, "dyn_trash_mul = -3 is outside 1..214748364.7"},
      {"dyn_trash_mul = 1", [&] { return p.dyn_trash_mul; }, 1.0, nullptr},
      {"dyn_trash_min = -0.5", [&] { return p.dyn_trash_min; }, 50.0, "is outside 0.."},
      {"dyn_trash_lost_inc = -2", [&] { return p.dyn_trash_lost_inc; }, 2.0, "is outside 0.."},
      // Keys the reader does not know: named, nothing taken; the writer's own
      // draw_results line is read back without a word.
      {"window_heigth = 40", [&] { return p.window_height.load(); }, 20, "unknown key \"window_heigth\"; not taken"},
      {"tracking_mode = 1", [&] { return p.tracker_mode; }, 0, "unknown key \"tracking_mode\""},
      {"Window_height = 40", [&] { return p.window_height.load(); }, 20, "unknown key \"Window_height\""},
      {"draw_results = 1", [&] { return p.draw_res; }, 0, nullptr},
  };
  for (const auto& c : cases) {
    ResetParameters();
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << "# x\n" << c.text << "\n";
    const std::string problems = Problems(path_);
    EXPECT_DOUBLE_EQ(c.field(), c.kept) << c.text;
    // A row with a message needs the file and line number as well as the text, which may be just a
    // part of the full message. A row without one requires complete silence, so a needless warning
    // fails too.
    if (c.says) {
      EXPECT_NE(problems.find(path_ + ": line 2: "), std::string::npos) << problems;
      EXPECT_NE(problems.find(c.says), std::string::npos) << c.text << " said: " << problems;
    } else {
      EXPECT_EQ(problems, "") << c.text;
    }
  }
}

// What was taken in silence: zoom positions that are no number, camera
// selections that are no camera, lines without "=", keys set twice, and the
// edges of the real ranges.
TEST_F(ParameterFileTest, DoubtfulLinesAreNamed) {
  // Bound once but read after each reset and load, so the test relies on ResetParameters refilling
  // the same object.
  const auto& c0 = parameters.camera[0];
  const struct {
    const char* text;  // after "&_camera = 0" on line 2
    std::function<double()> field;
    double value;
    const char* says;  // nullptr: taken without a word
  } cases[] = {
      {"cam_rel_zoom[1] = 0x1000", [&] { return c0.rel_zoom[1]; }, 0x1000, nullptr},
      {"cam_rel_zoom[1] = 0X1000", [&] { return c0.rel_zoom[1]; }, 0x1000, nullptr},
      {"cam_rel_zoom[1] = 512.5", [&] { return c0.rel_zoom[1]; }, 512.5, nullptr},
      {"cam_rel_zoom[1] = 0xZZ", [&] { return c0.rel_zoom[1]; }, 256,
       "line 3: cam_rel_zoom[1] = 0xZZ of camera 0 is not a zoom position (0x0..0xFFFF, or decimal 0..65535); "
       "keeping 256"},
      {"cam_rel_zoom[1] = 1x", [&] { return c0.rel_zoom[1]; }, 256, "cam_rel_zoom[1] = 1x of camera 0 is not a zoom"},
      {"cam_rel_zoom[1] = -5", [&] { return c0.rel_zoom[1]; }, 256, "= -5 of camera 0 is not a zoom position"},
      {"cam_rel_zoom[1] = -0x100", [&] { return c0.rel_zoom[1]; }, 256, "= -0x100 of camera 0 is not a zoom"},
      {"cam_rel_zoom[1] = 0x1000000000", [&] { return c0.rel_zoom[1]; }, 256, "= 0x1000000000 of camera 0 is not"},
      {"cam_rel_zoom[1] = 0x10000", [&] { return c0.rel_zoom[1]; }, 256, "= 0x10000 of camera 0 is not a zoom"},
      {"&_camera = 1x\ncam_focal_lng[0] = 5", [&] { return parameters.camera[1].focal_lng[0]; }, 1,
       "line 3: &_camera = 1x is not 0 or 1; the camera lines up to the next &_camera are not taken"},
      {"&_camera = 7\ncam_focal_lng[0] = 5", [&] { return c0.focal_lng[0]; }, 1, "&_camera = 7 is not 0 or 1"},
      {"window_height 40", [&] { return parameters.window_height.load(); }, 20,
       "line 3: \"window_height 40\" is not a setting (key = value); not taken"},
      {"window_height = 40\nwindow_height = 44", [&] { return parameters.window_height.load(); }, 44,
       "line 4: window_height is set again (first on line 3); this later line wins"},
      {"cam_focal_lng[2] = 8\ncam_focal_lng[2] = 9", [&] { return c0.focal_lng[2]; }, 9,
       "line 4: cam_focal_lng[2] of camera 0 is set again (first on line 3); this later line wins"},
      {"alpha = 1e-400", [&] { return parameters.alpha; }, 0, nullptr},
      {"alpha = 1e400", [&] { return parameters.alpha; }, 0.1, "alpha = 1e400 is too large"},
      {"dyn_trash_min = 214748364", [&] { return parameters.dyn_trash_min; }, 214748364, nullptr},
      {"dyn_trash_min = 214748364.7", [&] { return parameters.dyn_trash_min; }, 214748364.7, nullptr},
      {"dyn_trash_min = 214748364.8", [&] { return parameters.dyn_trash_min; }, 50, "is outside 0..214748364.7"},
  };
  for (const auto& c : cases) {
    ResetParameters();
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << "# x\n&_camera = 0\n" << c.text << "\n";
    const std::string problems = Problems(path_);
    EXPECT_DOUBLE_EQ(c.field(), c.value) << c.text;
    if (c.says) {
      EXPECT_NE(problems.find(c.says), std::string::npos) << c.text << " said: " << problems;
    } else {
      EXPECT_EQ(problems, "") << c.text;
    }
  }
}

// A focal length turns pixel offsets into angles: one of 0 or below, or a
// vanishing one, gives infinite, reversed or absurd angles on the bus.
TEST_F(ParameterFileTest, CameraValuesOutsideTheirRangeAreRefused) {
  const auto& c0 = parameters.camera[0];
  const struct {
    const char* text;  // the camera table's lines after "&_camera = 0"
    // Also holds for the rows with a wrong or missing index: their 13 must not end up in element
    // 0, which keeps its default of 1.
    double kept;       // focal_lng[0] of camera 0 afterwards
    const char* says;  // nullptr: accepted without a word
  } cases[] = {
      {"cam_focal_lng[0] = 0", 1.0, "line 3: cam_focal_lng[0] = 0 of camera 0 is outside 0.1..10000 (mm); keeping 1"},
      {"cam_focal_lng[0] = -12.5", 1.0, "is outside 0.1..10000 (mm)"},
      {"cam_focal_lng[0] = 1e-30", 1.0, "cam_focal_lng[0] = 1e-30 of camera 0 is outside"},
      {"cam_focal_lng[0] = 1e30", 1.0, "is outside"},
      {"cam_focal_lng[0] = nan", 1.0, "is not a number"},
      {"cam_focal_lng[0] = 12.5mm", 1.0, "has \"mm\" after the number"},
      {"cam_focal_lng[0] = 12.5", 12.5, nullptr},
      {"cam_focal_lng[5] = 13", 1.0, "line 3: cam_focal_lng needs an index 0..4"},
      {"cam_focal_lng = 13", 1.0, "needs an index 0..4"},
  };
  for (const auto& c : cases) {
    ResetParameters();
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << "# x\n&_camera = 0\n" << c.text << "\n";
    const std::string problems = Problems(path_);
    EXPECT_DOUBLE_EQ(c0.focal_lng[0], c.kept) << c.text;
    if (c.says) {
      EXPECT_NE(problems.find(path_ + ": line 3: "), std::string::npos) << problems;
      EXPECT_NE(problems.find(c.says), std::string::npos) << c.text << " said: " << problems;
    } else {
      EXPECT_EQ(problems, "") << c.text;
    }
  }
  ResetParameters();
  // No "&_camera" line comes first, so the value has no camera to go to. The load has to say so,
  // and not pick camera 0 by itself.
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << "cam_focal_lng[0] = 9\n";
  EXPECT_NE(Problems(path_).find("line 1: cam_focal_lng outside a camera's section"), std::string::npos);
}

}  // namespace
