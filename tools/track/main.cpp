// orbivex-track: runs the application's tracker over a whole video or image
// sequence as fast as it can and logs every frame (see TrackCsv.h).
//
//   orbivex-track --start 640,360 /data/sequences/boat1 > boat1.csv
//   orbivex-track --params robust.par --box 392,327,155,319 /data/sequences/boat1
//   orbivex-track --params Ini_parameters.par --annotate run.avi
#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <opencv2/core/utils/logger.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Tracker/ModeFactory.h"
#include "Tracker/RobustTuning.h"
#include "head/TargetTrack.h"
#include "platform/CommandLine.h"
#include "settings/ParameterSet.h"
#include "tools/track/AnnotatedVideo.h"
#include "tools/track/FrameSource.h"
#include "tools/track/OverwriteCheck.h"
#include "tools/track/Progress.h"
#include "tools/track/TrackCsv.h"
#include "tools/track/TrackRun.h"

namespace {

constexpr const char* kTool = "orbivex-track";

const char* const kUsageHead =
    "Usage: orbivex-track [OPTION]... [SOURCE]\n"
    "Runs the tracker over every frame of SOURCE, as fast as it can, and writes one CSV\n"
    "line per frame: frame,state,row,col,azimuth,elevation,search_error,step_ms,\n"
    "threshold,predicted_row,predicted_col,window_width,window_height,confidence,\n"
    "box_x,box_y,box_width,box_height (after a header line); row,col is the\n"
    "target's centre in every mode (the start point asked for until the track\n"
    "begins), box_x,box_y,box_width,box_height the window about it (top-left\n"
    "corner and size in pixels); state is the tracker's own: 0 idle,\n"
    "1 acquiring, 2 tracking, 3 lost, 5 stopped (the bus's track report says 0 idle,\n"
    "1 acquiring or tracking, 2 lost, 3 stopped); confidence, 0..1, is how sure the\n"
    "tracker is that the window holds the target (0 in states 0 and 5).\n"
    "\n"
    "  SOURCE           a sequence folder (frames.txt lists the images to read), an\n"
    "                   image-sequence pattern (img/%04d.png) or a video file;\n"
    "                   default: data_path of the parameter file; frames are at\n"
    "                   most 8192 x 8192 pixels, frames.txt names files inside its\n"
    "                   folder only\n";
const char* const kUsageTail =
    "\n"
    "On a terminal, standard error shows frames done, frames per second and time\n"
    "left while it runs. A summary goes to standard error. Exit codes: 0 done,\n"
    "2 bad option, an unreadable source or frame (a missing, empty or damaged\n"
    "image of a pattern, or one of another size, ends the run there and is\n"
    "named), a video that ends before the frames its container states, an\n"
    "output that is an input or would overwrite one (an annotation\n"
    "pattern that names a frame of the source), or an output that could not be\n"
    "written whole (a CSV that could not be written is removed).\n";

const char* const kTryHelp = "Try 'orbivex-track --help'.\n";

int Fail(const std::string& message) { return UsageError(kTool, message); }

// The one --box rule: at least the smallest box the robust mode keeps.
constexpr int kSmallestBox = static_cast<int>(robust_tuning::kMinBoxSide);

// Exactly n comma-separated whole numbers in low..100000, else nothing.
std::optional<std::vector<int>> ParseNumbers(std::string_view text, size_t n, long long low = 0) {
  const auto values = ParseIntegers(text, n, low, 100000);
  if (!values) return std::nullopt;
  return std::vector<int>(values->begin(), values->end());
}

struct Options {
  std::string source;
  std::string params;
  std::string out;
  std::string annotate;
  std::optional<cv::Point> start;  // column, row
  std::optional<cv::Rect> box;
  int intervalMs = 0;  // 0: from the source
  bool help = false;
};

// The option rows; the usage lists them at column 19.
std::string TakeHelp(const std::string&, Options& o) {
  o.help = true;
  return "";
}

const ProgramOption<Options> kOptions[] = {
    {"start", 0, "COL,ROW",
     "start point in pixels; the tracker moves it to the strongest\n"
     "corner within 10 pixels on the first frame and tracks from\n"
     "the second; default: tracking_col, tracking_row of --params\n"
     "(built in: 20,20); a box mode (tracker_mode = 1 robust,\n"
     "2 learned) centres its window on the point and takes it\n"
     "as it is",
     [](const std::string& v, Options& o) {
       const auto n = ParseNumbers(v, 2);
       if (!n) return "bad start point '" + v + "' (use COL,ROW in pixels, e.g. --start 640,360)";
       o.start = cv::Point((*n)[0], (*n)[1]);
       return std::string();
     }},
    {"box", 0, "X,Y,W,H",
     "start from a box (top-left corner and size in pixels): the\n"
     "box modes track that window, the exact mode starts at\n"
     "its centre as --start does; the box must be at least\n"
     "8 x 8 and lie wholly inside the first frame (X, Y from 0,\n"
     "X+W and Y+H at most its width and height), else it is\n"
     "refused",
     [](const std::string& v, Options& o) {
       // Any corner is taken here; the first frame decides whether the box fits it.
       const auto n = ParseNumbers(v, 4, -100000);
       if (!n || (*n)[2] < 1 || (*n)[3] < 1)
         return "bad box '" + v + "' (use X,Y,W,H in pixels, e.g. --box 392,327,155,319)";
       o.box = cv::Rect((*n)[0], (*n)[1], (*n)[2], (*n)[3]);
       return std::string();
     }},
    {"params", 0, "FILE",
     "parameter file in the layout of Ini_parameters.par;\n"
     "default: the built-in defaults",
     [](const std::string& v, Options& o) {
       o.params = v;
       return std::string();
     }},
    {"out", 0, "FILE", "write the CSV there (default: standard output)",
     [](const std::string& v, Options& o) {
       o.out = v;
       return std::string();
     }},
    {"annotate", 0, "OUT",
     "also write the frames as the operator window draws them\n"
     "(OUT.avi, OUT.mp4 or a pattern such as annotated/%04d.png)",
     [](const std::string& v, Options& o) {
       if (!AnnotatedVideo::KnownType(v))
         return "cannot tell the video type of '" + v + "' (use .avi, .mp4 or a pattern with %04d)";
       o.annotate = v;
       return std::string();
     }},
    {"interval", 0, "MS",
     "footage time between frames, 1..10000 ms: the tracker's clock\n"
     "(prediction, loss time-out) advances by it at every frame;\n"
     "default: 100 for image sequences, from the frame rate of a\n"
     "video",
     [](const std::string& v, Options& o) {
       const auto ms = ParseInteger(v, 1, 10000);
       if (!ms) return "bad interval '" + v + "' (use 1..10000 milliseconds)";
       o.intervalMs = static_cast<int>(*ms);
       return std::string();
     }},
    {"help", 0, nullptr, "show this text", TakeHelp, true},
    {nullptr, 'h', nullptr, nullptr, TakeHelp, true},
};

std::string Usage() { return kUsageHead + OptionLines(kOptions, 19) + kUsageTail; }

// Empty when the arguments are good, else what is wrong with them.
std::string ParseOptions(int argc, char** argv, Options& o) {
  std::string problem = ReadOptions(argc, argv, kOptions, o);
  if (!problem.empty() || o.help) return problem;
  if (optind < argc) o.source = argv[optind++];
  if (optind < argc) return std::string("more than one source: ") + argv[optind];
  if (o.start && o.box) return "give --start or --box, not both";
  return "";
}

struct StateCounts {
  int frames = 0;
  int byState[6] = {};
  double stepMs = 0;
};

// Why a parameter file cannot be read, or empty when it can.
std::string UnreadableBecause(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec) return ec.message();
  if (std::filesystem::is_directory(status)) return "it is a directory";
  if (!std::filesystem::is_regular_file(status)) return "it is not a regular file";
  if (!std::ifstream(path)) return std::strerror(errno);
  return "";
}

std::string BoxText(const cv::Rect& b) {
  return std::to_string(b.x) + "," + std::to_string(b.y) + "," + std::to_string(b.width) + "," +
         std::to_string(b.height);
}

// Loads the parameters, opens the source on its first frame and sets the start
// from --start or --box once the frame shows they fit. Empty when all is well,
// else what is wrong.
std::string PrepareRun(Options& o, FrameSource& source, cv::Mat& frame) {
  ResetParameters();
  if (!o.params.empty()) {
    if (const std::string why = UnreadableBecause(o.params); !why.empty())
      return "cannot read the parameter file " + o.params + ": " + why;
    std::vector<std::string> problems;
    LoadParameters(o.params, &problems);
    // Named as the application names them; the run goes on with what could be read.
    for (const std::string& problem : problems) std::fprintf(stderr, "%s: parameter file %s\n", kTool, problem.c_str());
    if (o.source.empty()) o.source = parameters.data_path;
  }
  if (o.source.empty()) return "no source given (name one, or a parameter file with data_path)";
  // The mode the tracker will start: it says where a box puts the start and the first window.
  const std::unique_ptr<TrackerMode> mode = CreateTrackerMode(parameters.tracker_mode);
  if (o.box) o.start = mode->StartOfBox(*o.box);  // checked against the frame below
  if (o.start) {
    parameters.tracking_col = o.start->x;
    parameters.tracking_row = o.start->y;
  }

  std::string error;
  if (!source.Open(o.source, error)) return error;
  if (!source.Read(frame, error)) return error.empty() ? o.source + " holds no frames" : error;
  if (o.box && ((*o.box & cv::Rect(cv::Point(0, 0), frame.size())) != *o.box || o.box->width < kSmallestBox ||
                o.box->height < kSmallestBox)) {
    return "the box " + BoxText(*o.box) + " is not one of at least " + std::to_string(kSmallestBox) + " x " +
           std::to_string(kSmallestBox) + " pixels inside the " + std::to_string(frame.cols) + " x " +
           std::to_string(frame.rows) + " frame";
  }
  if (parameters.tracking_col >= frame.cols || parameters.tracking_row >= frame.rows || parameters.tracking_col < 0 ||
      parameters.tracking_row < 0) {
    return "the start point " + std::to_string(parameters.tracking_col) + "," +
           std::to_string(parameters.tracking_row) + " lies outside the " + std::to_string(frame.cols) + " x " +
           std::to_string(frame.rows) + " frame";
  }
  if (std::string small = TooSmallFor(*mode, frame.size()); !small.empty()) return small;
  const TargetBox first = mode->StartWindow(
      o.box, {parameters.tracking_row, parameters.tracking_col, parameters.window_width, parameters.window_height},
      frame.size());
  parameters.tracking_row = first.row;
  parameters.tracking_col = first.col;
  parameters.window_width = first.width;
  parameters.window_height = first.height;
  return "";
}

// Where the CSV goes: standard output, or the file --out names. A CSV cut
// short by a write error is no result: a file we created is then removed (a
// device or a pipe named by --out never is).
class CsvOutput {
 public:
  // Empty when the destination is open, else why not.
  std::string Open(const std::string& path) {
    path_ = path;
    if (path.empty()) return "";
    file_.reset(std::fopen(path.c_str(), "w"));
    if (!file_) return "cannot write " + path + ": " + std::strerror(errno);
    struct stat st {};
    isFile_ = ::fstat(fileno(file_.get()), &st) == 0 && S_ISREG(st.st_mode);
    return "";
  }

  // False once a write has failed.
  bool Put(const std::string& text) {
    if (errno_ == 0 && std::fputs(text.c_str(), Stream()) < 0) errno_ = errno;
    return errno_ == 0;
  }

  // Empty when everything reached the destination, else why not (the file removed).
  std::string Close() {
    FILE* out = Stream();
    if (errno_ == 0 && (std::fflush(out) != 0 || std::ferror(out))) errno_ = errno;
    if (errno_ == 0 && file_ && std::fclose(file_.release()) != 0) errno_ = errno;
    if (errno_ == 0) return "";
    file_.reset();
    if (isFile_) std::remove(path_.c_str());
    return "cannot write " + (path_.empty() ? std::string("the CSV") : path_) + ": " + std::strerror(errno_);
  }

 private:
  FILE* Stream() const { return file_ ? file_.get() : stdout; }

  std::string path_;
  std::unique_ptr<FILE, int (*)(FILE*)> file_{nullptr, &std::fclose};
  bool isFile_ = false;
  int errno_ = 0;
};

// Tracks `frame` and every frame after it, one CSV line each. False with
// `error` when a frame or the annotated video failed; a failed CSV write
// stops the run and is left for CsvOutput::Close to name.
bool TrackAll(TrackRun& run, FrameSource& source, cv::Mat& frame, CsvOutput& csv, AnnotatedVideo* annotated,
              StateCounts& counts, std::string& error) {
  ProgressLine progress(stderr, source.FrameCount());
  bool good = true;
  do {
    const FrameRecord record = run.TrackOneFrame(frame);
    if (!csv.Put(CsvLine(record))) break;
    ++counts.frames;
    if (record.state >= 0 && record.state < 6) ++counts.byState[record.state];
    counts.stepMs += record.stepMs;
    progress.Update(counts.frames);
    if (annotated && !annotated->Write(frame, record, error)) {
      good = false;
      break;
    }
  } while (source.Read(frame, error));
  progress.Finish();
  return good && error.empty();
}

}  // namespace

int main(int argc, char** argv) {
  const ClosedStreams closed = FillClosedStandardStreams();
  Options o;
  const std::string wrong = ParseOptions(argc, argv, o);
  if (o.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  // A value that is wrong is one line; an option that is wrong shows them all.
  if (!wrong.empty()) return UsageError(kTool, wrong, wrong.rfind("bad ", 0) == 0 ? kTryHelp : Usage());
  if (o.out.empty() && closed.out) return Fail("standard output is closed: give --out FILE for the CSV");
  // Unreadable names are reported once here; the library's own warnings would bury it.
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);

  FrameSource source;
  cv::Mat frame;
  if (const std::string problem = PrepareRun(o, source, frame); !problem.empty()) return Fail(problem);
  std::vector<std::string> inputs = source.Files();
  if (!o.params.empty()) inputs.push_back(o.params);
  if (const std::string problem = OverwrittenInput(inputs, o.out, o.annotate); !problem.empty()) return Fail(problem);
  CsvOutput csv;
  if (const std::string problem = csv.Open(o.out); !problem.empty()) return Fail(problem);
  const int intervalMs = o.intervalMs > 0 ? o.intervalMs : source.IntervalMs();
  std::optional<AnnotatedVideo> annotated;
  if (!o.annotate.empty()) annotated.emplace(o.annotate, intervalMs);

  StateCounts counts;
  std::string error;
  bool good = false;
  if (csv.Put(CsvHeader())) {
    {
      TrackRun run(static_cast<uint32_t>(intervalMs));
      good = TrackAll(run, source, frame, csv, annotated ? &*annotated : nullptr, counts, error);
    }
    // The annotated video is closed and read back: its writer does not report a full disk.
    if (good && annotated && !annotated->Finish(error)) good = false;
  }
  if (const std::string problem = csv.Close(); !problem.empty()) return Fail(problem);
  if (!good) return Fail(error);
  std::fprintf(stderr,
               "orbivex-track: %d frames at %d ms: %d idle, %d acquiring, %d tracking, %d lost, %d stopped; "
               "%.2f ms per frame\n",
               counts.frames, intervalMs, counts.byState[kIdle], counts.byState[kAcquiring], counts.byState[kTracking],
               counts.byState[kLost], counts.byState[kStopped], counts.stepMs / counts.frames);
  return 0;
}
