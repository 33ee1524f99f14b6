// orbivex-track run as a process on the sample footage: one line per frame,
// the target held from start to end, progress on a terminal only, the same
// run from a pattern and a parameter file, the annotated frames, and its
// errors with exit code 2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/DamagedImages.h"
#include "testkit/ToolRun.h"

namespace {

namespace fs = std::filesystem;

const std::string kSample = ORBIVEX_SAMPLE_DIR;

ToolRun RunTool(const std::string& arguments) { return ::RunTool(ORBIVEX_TRACK_TOOL, arguments); }

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

std::vector<std::vector<std::string>> ReadCsv(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) rows.push_back(Split(line));
  return rows;
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Box {
  double x, y, w, h;
};

std::vector<Box> Truth() {
  std::vector<Box> boxes;
  for (const std::string& line : Lines(kSample + "/groundtruth_rect.txt")) {
    const auto f = Split(line);
    boxes.push_back({std::stod(f[0]), std::stod(f[1]), std::stod(f[2]), std::stod(f[3])});
  }
  return boxes;
}

// The first box's centre as COL,ROW.
std::string StartPoint() {
  const Box b = Truth().at(0);
  return std::to_string(static_cast<int>(b.x - 1 + b.w / 2)) + "," +
         std::to_string(static_cast<int>(b.y - 1 + b.h / 2));
}

enum Column {
  kFrame,
  kState,
  kRow,
  kCol,
  kAzimuth,
  kElevation,
  kError,
  kStepMs,
  kThreshold,
  kPredRow,
  kPredCol,
  kWindowWidth,
  kWindowHeight,
  kConfidence,
  kBoxX,
  kBoxY,
  kBoxWidth,
  kBoxHeight,
  kColumns
};

class TrackToolTest : public ::testing::Test {
 protected:
  // A scratch folder per test and process (another build's run of the same test may be
  // under way beside it), kept when the test fails.
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / "orbivex-track-test" / test->test_suite_name() /
           (std::string(test->name()) + "-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(TrackToolTest, SampleIsTrackedFromStartToEndOneLinePerFrame) {
  const ToolRun run = RunTool("--start " + StartPoint() + " --out " + Path("run.csv") + " " + kSample);
  ASSERT_EQ(run.status, 0) << run.output;
  const auto rows = ReadCsv(Path("run.csv"));
  const std::vector<Box> truth = Truth();
  ASSERT_EQ(rows.size(), truth.size() + 1);
  EXPECT_EQ(rows[0][kFrame], "frame");
  EXPECT_EQ(rows[0].size(), size_t{kColumns});
  cv::Point2d held;  // the point's offset from the target's centre, taken with the template
  for (size_t i = 1; i < rows.size(); ++i) {
    const auto& r = rows[i];
    ASSERT_EQ(r.size(), size_t{kColumns}) << "frame " << i;
    EXPECT_EQ(std::stoi(r[kFrame]), static_cast<int>(i));
    EXPECT_EQ(r[kWindowWidth] + "x" + r[kWindowHeight], "20x20") << "frame " << i;
    // The first frame picks the target; the second takes the template and
    // ends in state 2, searching from the third on.
    EXPECT_EQ(std::stoi(r[kState]), i == 1 ? 0 : 2) << "frame " << i;
    EXPECT_EQ(r[kError].empty(), i < 3) << "frame " << i;
    if (i == 1) {
      EXPECT_EQ(r[kCol] + "," + r[kRow], StartPoint()) << "the start point asked for";
    }
    // Nothing held on the pick's frame; sure of the target from the take on.
    const double confidence = std::stod(r[kConfidence]);
    EXPECT_TRUE(i == 1 ? confidence == 0 : confidence > 0.5 && confidence <= 1) << "frame " << i;
    if (i < 2) continue;
    const Box& b = truth[i - 1];
    const cv::Point2d offset(std::stoi(r[kCol]) - (b.x - 1 + b.w / 2), std::stoi(r[kRow]) - (b.y - 1 + b.h / 2));
    // The pick moves the point to a corner and the template is taken one
    // frame later, so the point sits a little off the centre, and then stays
    // on that spot of the target.
    if (i == 2) {
      held = offset;
      EXPECT_LE(cv::norm(held), 12);
      continue;
    }
    EXPECT_LE(cv::norm(offset - held), 1.5) << "frame " << i;
    EXPECT_LE(std::stod(r[kError]), std::stod(r[kThreshold])) << "frame " << i;
  }
  EXPECT_NE(run.output.find("150 frames at 100 ms: 1 idle, 0 acquiring, 149 tracking, 0 lost, 0 stopped"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("fps"), std::string::npos) << "progress shown on a pipe: " << run.output;
}

TEST_F(TrackToolTest, OnATerminalProgressIsShownAndClearedBeforeTheSummary) {
  // script(1) runs the tool on a pseudo-terminal and copies what it shows.
  const ToolRun run = ::RunTool("script", "-qec '" + std::string(ORBIVEX_TRACK_TOOL) + " --start " + StartPoint() +
                                              " --out " + Path("run.csv") + " " + kSample + "' /dev/null");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("\rframe 1 of 150, "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" fps, 0:"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" left"), std::string::npos) << run.output;
  const size_t summary = run.output.find("orbivex-track: 150 frames");
  ASSERT_NE(summary, std::string::npos) << run.output;
  EXPECT_EQ(run.output.rfind("left", summary), run.output.rfind("left"));  // nothing of it after the summary
  EXPECT_EQ(run.output.substr(summary - 1, 1), "\r");                      // the line was cleared first
  EXPECT_EQ(ReadCsv(Path("run.csv")).size(), 151u);
}

// The pattern of a parameter file's data_path and its start point track the
// same as the folder: the footage's own clock makes the run repeatable. The
// annotated frames show the window as the operator window draws it.
TEST_F(TrackToolTest, ParameterFileRunRepeatsTheFolderRunAndAnnotates) {
  const std::string start = StartPoint();
  std::ofstream(Path("run.par")) << "tracking_col = " << start.substr(0, start.find(',')) << "\n"
                                 << "tracking_row = " << start.substr(start.find(',') + 1) << "\n"
                                 << "data_path = " << kSample << "/img/%04d.png\n";
  fs::create_directories(Path("annotated"));
  ASSERT_EQ(RunTool("--out " + Path("folder.csv") + " --start " + start + " " + kSample).status, 0);
  const ToolRun run = RunTool("--params " + Path("run.par") + " --annotate " + Path("annotated/%04d.png") + " --out " +
                              Path("params.csv"));
  ASSERT_EQ(run.status, 0) << run.output;

  const auto folder = ReadCsv(Path("folder.csv")), params = ReadCsv(Path("params.csv"));
  ASSERT_EQ(params.size(), folder.size());
  for (size_t i = 0; i < folder.size(); ++i) {
    auto a = folder[i], b = params[i];
    a[kStepMs] = b[kStepMs] = "";
    EXPECT_EQ(a, b) << "line " << i;
  }

  // Frame 10 tracks with a 20 x 20 window: a green outline from
  // (col - 10, row - 1 - 10) to (col + 10, row - 1 + 10); the markers sit at its
  // top-left corner.
  const cv::Mat picture = cv::imread(Path("annotated/0010.png"));
  ASSERT_FALSE(picture.empty());
  EXPECT_TRUE(fs::exists(Path("annotated/0150.png")));
  const int row = std::stoi(params[10][kRow]), col = std::stoi(params[10][kCol]);
  const cv::Vec3b green(0, 255, 0);
  EXPECT_EQ(picture.at<cv::Vec3b>(row - 11, col), green);
  EXPECT_EQ(picture.at<cv::Vec3b>(row + 9, col), green);
  EXPECT_EQ(picture.at<cv::Vec3b>(row - 1, col - 10), green);
  EXPECT_EQ(picture.at<cv::Vec3b>(row - 1, col + 10), green);
  EXPECT_NE(picture.at<cv::Vec3b>(row - 1, col), green);
}

// From a box, the robust mode's window is that box and follows the target
// (box_x,box_y its top-left corner, row,col its centre); the exact mode
// starts at the box's centre, exactly as --start there does.
TEST_F(TrackToolTest, BoxStartsTheRobustWindowAndTheExactModesPoint) {
  const std::vector<Box> truth = Truth();
  const Box& b = truth.at(0);
  const int x = static_cast<int>(b.x - 1), y = static_cast<int>(b.y - 1), w = static_cast<int>(b.w),
            h = static_cast<int>(b.h);
  const std::string box =
      std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h);
  std::ofstream(Path("robust.par")) << "tracker_mode = 1\n";
  const ToolRun robust =
      RunTool("--params " + Path("robust.par") + " --box " + box + " --out " + Path("robust.csv") + " " + kSample);
  ASSERT_EQ(robust.status, 0) << robust.output;
  const auto rows = ReadCsv(Path("robust.csv"));
  ASSERT_EQ(rows.size(), truth.size() + 1);
  EXPECT_EQ(rows[1][kWindowWidth] + "x" + rows[1][kWindowHeight], std::to_string(w) + "x" + std::to_string(h));
  EXPECT_EQ(rows[1][kBoxX] + "," + rows[1][kBoxY], std::to_string(x) + "," + std::to_string(y)) << "the box asked for";
  EXPECT_EQ(rows[1][kBoxWidth] + "x" + rows[1][kBoxHeight], std::to_string(w) + "x" + std::to_string(h));
  for (size_t i = 2; i < rows.size(); ++i) {
    const auto& r = rows[i];
    const Box& t = truth[i - 1];
    EXPECT_EQ(std::stoi(r[kState]), 2) << "frame " << i;
    const double ww = std::stod(r[kWindowWidth]), wh = std::stod(r[kWindowHeight]);
    const cv::Point2d centre(std::stoi(r[kBoxX]) + (ww - 1) / 2, std::stoi(r[kBoxY]) + (wh - 1) / 2);
    EXPECT_EQ(std::stoi(r[kCol]) - static_cast<int>(ww) / 2, std::stoi(r[kBoxX])) << "frame " << i;
    EXPECT_LE(cv::norm(centre - cv::Point2d(t.x - 1 + (t.w - 1) / 2, t.y - 1 + (t.h - 1) / 2)), 5) << "frame " << i;
    EXPECT_NEAR(ww / t.w, 1, 0.25) << "frame " << i;
  }

  const std::string centre = std::to_string(static_cast<int>(std::lround(x + (w - 1) / 2.0))) + "," +
                             std::to_string(static_cast<int>(std::lround(y + (h - 1) / 2.0)));
  ASSERT_EQ(RunTool("--box " + box + " --out " + Path("exact-box.csv") + " " + kSample).status, 0);
  ASSERT_EQ(RunTool("--start " + centre + " --out " + Path("exact-start.csv") + " " + kSample).status, 0);
  auto fromBox = ReadCsv(Path("exact-box.csv")), fromStart = ReadCsv(Path("exact-start.csv"));
  ASSERT_EQ(fromBox.size(), fromStart.size());
  for (size_t i = 0; i < fromBox.size(); ++i) {
    fromBox[i][kStepMs] = fromStart[i][kStepMs] = "";
    EXPECT_EQ(fromBox[i], fromStart[i]) << "line " << i;
  }
}

struct ErrorCase {
  const char* name;
  const char* arguments;  // {sample} and {dir} are replaced
  int status;
  const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class TrackToolErrorTest : public TrackToolTest, public ::testing::WithParamInterface<ErrorCase> {};

std::string Expand(std::string text, const std::string& key, const std::string& value) {
  for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

TEST_P(TrackToolErrorTest, ReportsAndExits) {
  const ErrorCase& c = GetParam();
  fs::create_directories(dir_ / "empty");
  std::ofstream(dir_ / "empty.avi").flush();
  std::ofstream(dir_ / "bad.par") << "window_height = 9999\n";
  auto expand = [&](const std::string& text) {
    return Expand(Expand(text, "{sample}", kSample), "{dir}", dir_.string());
  };
  const ToolRun run = RunTool(expand(c.arguments));
  EXPECT_EQ(run.status, c.status) << run.output;
  EXPECT_NE(run.output.find(expand(c.message)), std::string::npos) << run.output;
}

const ErrorCase kErrors[] = {
    {"Help", "--help", 0, "  --annotate OUT   also write the frames as the operator window draws them"},
    {"HelpStatesTheFrameLimit", "--help", 0, "frames are at\n                   most 8192 x 8192 pixels"},
    {"UnknownOption", "--fast {sample}", 2, "orbivex-track: unknown option: --fast\nUsage: orbivex-track"},
    {"StartWithoutRow", "--start 10 {sample}", 2, "bad start point '10' (use COL,ROW in pixels"},
    {"StartNotANumber", "--start 1x,2 {sample}", 2, "bad start point '1x,2'"},
    {"StartWithoutValue", "--start", 2, "option --start needs a value"},
    {"StartOutsideTheFrame", "--start 704,10 {sample}", 2, "the start point 704,10 lies outside the 704 x 576 frame"},
    {"BoxWithoutHeight", "--box 1,2,3 {sample}", 2, "bad box '1,2,3' (use X,Y,W,H in pixels"},
    {"BoxOfNoWidth", "--box 1,2,0,4 {sample}", 2, "bad box '1,2,0,4'"},
    // A wrong value is one line and a hint, not the whole usage.
    {"BoxOfNegativeHeight", "--box 1,2,4,-3 {sample}", 2,
     "orbivex-track: bad box '1,2,4,-3' (use X,Y,W,H in pixels, e.g. --box 392,327,155,319)\nTry 'orbivex-track "
     "--help'.\n"},
    {"StartAndBox", "--start 1,2 --box 1,2,3,4 {sample}", 2, "give --start or --box, not both"},
    {"ZeroInterval", "--interval 0 {sample}", 2, "bad interval '0' (use 1..10000 milliseconds)"},
    {"UnknownVideoType", "--annotate run.mkv {sample}", 2, "cannot tell the video type of 'run.mkv'"},
    {"NoSource", "", 2, "no source given"},
    {"TwoSources", "{sample} {sample}", 2, "more than one source: "},
    {"MissingParameterFile", "--params {dir}/none.par", 2,
     "cannot read the parameter file {dir}/none.par: No such file or directory"},
    {"ParameterProblemNamed", "--params {dir}/bad.par --start 10,10 {sample}", 0,
     "orbivex-track: parameter file {dir}/bad.par: "},
    {"MissingPattern", "{dir}/none/%04d.png", 2, "cannot open {dir}/none/%04d.png as an image sequence or a video"},
    {"EmptyVideo", "{dir}/empty.avi", 2, "cannot open {dir}/empty.avi as an image sequence or a video"},
    {"FolderWithoutList", "{dir}/empty", 2, "cannot read {dir}/empty/frames.txt"},
    {"AnnotationFolderMissing", "--annotate {dir}/none/%04d.png {sample}", 2,
     "cannot write the annotated frame {dir}/none/0001.png: No such file or directory"},
    {"AnnotationPatternOfText", "--annotate %s.png {sample}", 2, "cannot tell the video type of '%s.png'"},
    {"UnwritableCsv", "--out {dir}/none/run.csv {sample}", 2,
     "cannot write {dir}/none/run.csv: No such file or directory"},
    {"CsvOnAFullDisk", "--out /dev/full {sample}", 2, "cannot write /dev/full: No space left on device"},
    {"ParameterFileIsAFolder", "--params {dir}/empty {sample}", 2,
     "cannot read the parameter file {dir}/empty: it is a directory"},
    // One rule for --box: at least 8 x 8 and wholly inside the first frame.
    {"BoxOverTheRightEdge", "--box 700,10,20,20 {sample}", 2,
     "the box 700,10,20,20 is not one of at least 8 x 8 pixels inside the 704 x 576 frame"},
    {"BoxOverTheBottomEdge", "--box 10,570,20,20 {sample}", 2, "the box 10,570,20,20 is not one of"},
    {"BoxAtANegativeX", "--box -1,10,20,20 {sample}", 2, "the box -1,10,20,20 is not one of"},
    {"BoxTooSmall", "--box 0,0,1,1 {sample}", 2, "the box 0,0,1,1 is not one of at least 8 x 8"},
};

INSTANTIATE_TEST_SUITE_P(Arguments, TrackToolErrorTest, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// An image sequence of 30 small textured frames, and how one is spoilt.
struct SequenceCase {
  const char* name;
  const char* type;                                   // "png" or "jpg"
  std::function<void(const fs::path& folder)> spoil;  // the frames are 0001 .. 0030
  const char* message;                                // {dir} is replaced
  int framesInCsv;                                    // the frames tracked before the run ends
  int status = 2;
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class TrackToolSequenceTest : public TrackToolTest, public ::testing::WithParamInterface<SequenceCase> {};

cv::Mat Texture(cv::Size size, int shift) {
  cv::Mat image(size, CV_8UC3);
  for (int r = 0; r < size.height; ++r) {
    for (int c = 0; c < size.width; ++c) {
      image.at<cv::Vec3b>(r, c) = cv::Vec3b(static_cast<uchar>((r * 7 + c * 13 + shift) % 256),
                                            static_cast<uchar>((r * c + shift) % 256), static_cast<uchar>(r * 3));
    }
  }
  return image;
}

// A frame missing, empty or damaged in a pattern, or one of another size, is
// named and ends the run with exit code 2: nothing after it is passed over in
// silence or tracked from a repeated picture.
TEST_P(TrackToolSequenceTest, NamesTheFrameAndExits) {
  const SequenceCase& c = GetParam();
  const fs::path folder = dir_ / "seq";
  fs::create_directories(folder);
  char name[32];
  for (int i = 1; i <= 30; ++i) {
    std::snprintf(name, sizeof name, "%04d.%s", i, c.type);
    cv::imwrite((folder / name).string(), Texture(cv::Size(96, 72), i));
  }
  c.spoil(folder);
  const ToolRun run =
      RunTool("--start 40,30 --out " + Path("run.csv") + " " + (folder / "%04d.").string() + std::string(c.type));
  EXPECT_EQ(run.status, c.status) << run.output;
  EXPECT_NE(run.output.find(Expand(c.message, "{dir}", dir_.string())), std::string::npos) << run.output;
  EXPECT_EQ(ReadCsv(Path("run.csv")).size(), static_cast<size_t>(c.framesInCsv + 1)) << run.output;
}

const SequenceCase kSequences[] = {
    {"EmptyFrame", "png", [](const fs::path& f) { std::ofstream(f / "0015.png", std::ios::trunc).close(); },
     "frame 15 ({dir}/seq/0015.png) is empty", 14},
    {"RemovedFrame", "png", [](const fs::path& f) { fs::remove(f / "0015.png"); },
     "frame 15 ({dir}/seq/0015.png) is missing", 14},
    {"RemovedFrames", "png", [](const fs::path& f) { fs::remove(f / "0015.png"), fs::remove(f / "0016.png"); },
     "frames 15 to 16 ({dir}/seq/0015.png ...) are missing", 14},
    {"DamagedJpeg", "jpg", [](const fs::path& f) { std::ofstream(f / "0015.jpg", std::ios::trunc) << "\xff\xd8junk"; },
     "frame 15 ({dir}/seq/0015.jpg) is damaged", 14},
    {"SizeChanges", "png",
     [](const fs::path& f) {
       for (const char* n : {"0007.png", "0008.png", "0012.png"}) cv::imwrite((f / n).string(), Texture({100, 80}, 1));
     },
     "frame 7 ({dir}/seq/0007.png) is 100 x 80, the frame before it 96 x 72", 6},
    // A few bytes whose header claims a huge picture: named, never an abort.
    {"HugeFrame", "png", [](const fs::path& f) { damaged::WriteHugePng((f / "0015.png").string(), 16000, 16000); },
     "frame 15 ({dir}/seq/0015.png) is 16000 x 16000 pixels, larger than the 8192 x 8192 a frame may be", 14},
    {"JpegCutInHalf", "jpg", [](const fs::path& f) { damaged::CutInHalf((f / "0015.jpg").string()); },
     "frame 15 ({dir}/seq/0015.jpg) is damaged (Premature end of JPEG file)", 14},
    {"JpegOfDamagedData", "jpg", [](const fs::path& f) { damaged::DamageData((f / "0015.jpg").string()); },
     "frame 15 ({dir}/seq/0015.jpg) is damaged (Corrupt JPEG data", 14},
    {"Whole", "png", [](const fs::path&) {}, "30 frames at 100 ms", 30, 0},
};

INSTANTIATE_TEST_SUITE_P(Patterns, TrackToolSequenceTest, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame smaller than the mode can track in is refused by name with exit
// code 2 (the robust mode's library calls aborted on 9 x 9 frames); one just
// large enough is tracked.
TEST_F(TrackToolTest, AFrameTooSmallForTheModeIsRefusedByName) {
  const struct {
    int mode, side, status;
  } cases[] = {{1, 9, 2}, {1, 11, 2}, {1, 12, 0}, {0, 9, 2}, {0, 16, 2}, {0, 17, 0}};
  for (const auto& c : cases) {
    const std::string name = "m" + std::to_string(c.mode) + "s" + std::to_string(c.side);
    fs::create_directories(dir_ / name);
    for (int i = 1; i <= 3; ++i)
      cv::imwrite((dir_ / name / (std::to_string(i) + ".png")).string(), Texture(cv::Size(c.side, c.side), i));
    std::ofstream(Path(name + ".par")) << "tracker_mode = " << c.mode << "\n";
    const ToolRun run = RunTool("--params " + Path(name + ".par") + " --start 4,4 --out " + Path(name + ".csv") + " " +
                                (dir_ / name / "%d.png").string());
    EXPECT_EQ(run.status, c.status) << name << ": " << run.output;
    const std::string refused = "the " + std::to_string(c.side) + " x " + std::to_string(c.side) +
                                " frame is too small for tracker_mode " + std::to_string(c.mode);
    EXPECT_EQ(run.output.find(refused) != std::string::npos, c.status == 2) << name << ": " << run.output;
  }
}

// Outputs on a disk that fills up (a small tmpfs of a mount namespace of the
// tool's own): the video writer's silence and a CSV cut short are both named,
// exit code 2, and the cut CSV is not left behind as a result.
TEST_F(TrackToolTest, AFullDiskFailsTheRunWithTheReason) {
  const fs::path disk = dir_ / "disk";
  fs::create_directories(disk);
  // The tool's exit code, after it what the disk holds ("left: ...").
  auto onSmallDisk = [&](const std::string& size, const std::string& arguments) {
    return ::RunTool("unshare", "-rm sh -c 'mount -t tmpfs -o size=" + size + " none " + disk.string() + " && { " +
                                    ORBIVEX_TRACK_TOOL + " " + arguments + "; s=$?; echo left: $(ls " + disk.string() +
                                    "); exit $s; }'");
  };
  if (::RunTool("unshare", "-rm sh -c 'mount -t tmpfs -o size=16k none " + disk.string() + "'").status != 0)
    GTEST_SKIP() << "mounting a small tmpfs in a namespace of our own is not allowed here";
  const std::string start = " --start " + StartPoint() + " ";
  const ToolRun video =
      onSmallDisk("256k", start + "--out /dev/null --annotate " + (disk / "run.avi").string() + " " + kSample);
  EXPECT_EQ(video.status, 2) << video.output;
  EXPECT_NE(video.output.find("the annotated video " + (disk / "run.avi").string() + " holds "), std::string::npos)
      << video.output;
  EXPECT_NE(video.output.find("of the 150 frames written; it could not be written whole (no space left on the device)"),
            std::string::npos)
      << video.output;

  const ToolRun csv = onSmallDisk("4k", start + "--out " + (disk / "run.csv").string() + " " + kSample);
  EXPECT_EQ(csv.status, 2) << csv.output;
  EXPECT_NE(csv.output.find("cannot write " + (disk / "run.csv").string() + ": No space left on device"),
            std::string::npos)
      << csv.output;
  EXPECT_NE(csv.output.find("left:\n"), std::string::npos) << "the cut CSV stays: " << csv.output;
}

// A small recording in every form the tool reads: seq/0001.png .. 0030.png,
// seq/frames.txt listing them, and clip.avi of the same frames.
class TrackToolInputTest : public TrackToolTest {
 protected:
  void SetUp() override {
    TrackToolTest::SetUp();
    fs::create_directories(dir_ / "seq");
    std::ofstream list(dir_ / "seq" / "frames.txt");
    cv::VideoWriter clip(Path("clip.avi"), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10, cv::Size(96, 72));
    char name[32];
    for (int i = 1; i <= 30; ++i) {
      std::snprintf(name, sizeof name, "%04d.png", i);
      cv::imwrite((dir_ / "seq" / name).string(), Texture(cv::Size(96, 72), i));
      list << name << "\n";
      clip.write(Texture(cv::Size(96, 72), i));
    }
  }
  // Every file of the recording with its contents.
  std::map<std::string, std::string> Recording() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      files[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
  }
};

// An output that is an input, by any name, or a pattern that names a frame
// of the source, is refused before anything is written: the recording stays whole.
TEST_F(TrackToolInputTest, AnOutputOverAnInputIsRefusedAndNothingIsWritten) {
  fs::create_symlink(dir_ / "clip.avi", dir_ / "link.avi");
  std::ofstream(dir_ / "run.par") << "tracker_mode = 0\n";
  const struct {
    const char* arguments;  // {dir} is replaced
    const char* message;
  } cases[] = {
      {"--annotate {dir}/clip.avi {dir}/clip.avi",
       "the output {dir}/clip.avi of --annotate is the input {dir}/clip.avi"},
      {"--annotate {dir}/link.avi {dir}/clip.avi",
       "the output {dir}/link.avi of --annotate is the input {dir}/clip.avi"},
      {"--out {dir}/clip.avi {dir}/clip.avi", "the output {dir}/clip.avi of --out is the input {dir}/clip.avi"},
      {"--out {dir}/seq/0007.png {dir}/seq/%04d.png", "of --out is the input {dir}/seq/0007.png"},
      {"--annotate {dir}/seq/%04d.png {dir}/seq/%04d.png",
       "the annotated frames {dir}/seq/%04d.png would overwrite the input {dir}/seq/0001.png"},
      {"--annotate {dir}/seq/../seq/%04d.png {dir}/seq", "would overwrite the input {dir}/seq/0001.png"},
      {"--out {dir}/seq/frames.txt {dir}/seq", "of --out is the input {dir}/seq/frames.txt"},
      {"--params {dir}/run.par --out {dir}/run.par {dir}/seq", "of --out is the input {dir}/run.par"},
      {"--out {dir}/out.avi --annotate {dir}/out.avi {dir}/seq", "--out and --annotate name the same file"},
  };
  const auto before = Recording();
  for (const auto& c : cases) {
    const ToolRun run = RunTool(Expand("--start 40,30 " + std::string(c.arguments), "{dir}", dir_.string()));
    EXPECT_EQ(run.status, 2) << c.arguments << ": " << run.output;
    EXPECT_NE(run.output.find(Expand(c.message, "{dir}", dir_.string())), std::string::npos) << run.output;
    EXPECT_EQ(Recording(), before) << c.arguments;
  }
  // Beside the source, into other names, it is written.
  const ToolRun beside = RunTool("--start 40,30 --out " + Path("seq/run.csv") + " --annotate " + Path("seq/a%04d.png") +
                                 " " + Path("seq/%04d.png"));
  EXPECT_EQ(beside.status, 0) << beside.output;
  EXPECT_TRUE(fs::exists(dir_ / "seq" / "a0030.png"));
}

// A closed standard output is named as such, and nothing else takes its place.
TEST_F(TrackToolTest, AClosedStandardOutputIsNamed) {
  const ToolRun closed =
      ::RunTool("sh", "-c '" + std::string(ORBIVEX_TRACK_TOOL) + " --start 40,30 " + kSample + " 2>&1 >&-'");
  EXPECT_EQ(closed.status, 2) << closed.output;
  EXPECT_EQ(closed.output, "orbivex-track: standard output is closed: give --out FILE for the CSV\n");
  const ToolRun toFile = ::RunTool("sh", "-c '" + std::string(ORBIVEX_TRACK_TOOL) + " --start " + StartPoint() +
                                             " --out " + Path("run.csv") + " " + kSample + " 2>&1 >&-'");
  EXPECT_EQ(toFile.status, 0) << toFile.output;
  EXPECT_EQ(ReadCsv(Path("run.csv")).size(), 151u);
}

// A recording cut short says so: the container stated more frames than came.
TEST_F(TrackToolInputTest, AVideoCutShortIsNamedAndFails) {
  const ToolRun whole = RunTool("--start 40,30 --out " + Path("whole.csv") + " " + Path("clip.avi"));
  EXPECT_EQ(whole.status, 0) << whole.output;
  damaged::CutInHalf(Path("clip.avi"));
  const ToolRun cut = RunTool("--start 40,30 --out " + Path("cut.csv") + " " + Path("clip.avi"));
  EXPECT_EQ(cut.status, 2) << cut.output;
  EXPECT_NE(cut.output.find(Path("clip.avi") + " ends early, after "), std::string::npos) << cut.output;
  EXPECT_NE(cut.output.find(" of the 30 frames it states: it is cut short or damaged"), std::string::npos)
      << cut.output;
}

// frames.txt names frames inside its folder only; a frame that cannot be read
// is named with the reason.
TEST_F(TrackToolInputTest, AFrameListReadsOnlyInsideItsFolderAndNamesWhyAFrameFails) {
  fs::create_directories(dir_ / "seq" / "img");
  fs::copy_file(dir_ / "seq" / "0001.png", dir_ / "seq" / "img" / "0001.png");
  fs::create_symlink("/etc", dir_ / "seq" / "out");
  const struct {
    const char* list;
    const char* message;  // {dir} is replaced
    int status;
  } cases[] = {
      {"0001.png\n../clip.avi\n",
       "{dir}/seq/frames.txt line 2 names ../clip.avi, which lies outside the sequence folder", 2},
      {"/etc/passwd\n", "line 1 names /etc/passwd, which lies outside the sequence folder", 2},
      {"/proc/self/fd/0\n", "line 1 names /proc/self/fd/0, which lies outside", 2},
      {"img/../../clip.avi\n", "line 1 names img/../../clip.avi, which lies outside", 2},
      {"out/hostname\n", "line 1 names out/hostname, which lies outside", 2},
      {"img/0001.png\nimg/./../0002.png\n0003.png\n", "3 frames at 100 ms", 0},
      {"0001.png\nnone.png\n", "frame 2 ({dir}/seq/none.png) cannot be read: No such file or directory", 2},
      {"0001.png\nimg\n", "frame 2 ({dir}/seq/img) cannot be read: it is a directory", 2},
  };
  for (const auto& c : cases) {
    std::ofstream(dir_ / "seq" / "frames.txt", std::ios::trunc) << c.list;
    const ToolRun run = RunTool("--start 40,30 --out /dev/null " + Path("seq"));
    EXPECT_EQ(run.status, c.status) << c.list << run.output;
    EXPECT_NE(run.output.find(Expand(c.message, "{dir}", dir_.string())), std::string::npos) << c.list << run.output;
  }
}

}  // namespace
