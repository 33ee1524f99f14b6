// orbivex-calibrate: the calibration fit of the calibration dialog, run from
// the command line on any measurement file.
//
//   orbivex-calibrate measured_data/measure.out
//   orbivex-calibrate --model 5 --dir /tmp/fit run1.out
//
// The file is copied to a private temporary file first, so a file that is
// read-only or still being appended to by a run, or a pipe, can be fitted as
// it stands; messages name the user's file, never the copy. The copy has no
// name in the temporary folder, and an input longer than any measurement file
// (an endless device or pipe) is refused.
#include <fcntl.h>
#include <getopt.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>

#include "calibration/CalibrationFit.h"
#include "calibration/FocalSelection.h"
#include "platform/CommandLine.h"
#include "platform/UniqueFd.h"

namespace {

constexpr const char* kTool = "orbivex-calibrate";
constexpr int kFitted = 0;
constexpr int kNoResult = 1;
constexpr int kNotWritten = 3;

// What the options fill in.
struct FitOptions {
  int model = 7;
  std::string dir;
  bool help = false;
};

const ProgramOption<FitOptions> kOptions[] = {
    {"model", 'm', "CODE",
     "conic model: 2 focal lengths only, 5 with principal point,\n6 with skew, 7 models 2, 5 and 6 in turn (default 7)",
     [](const std::string& v, FitOptions& o) {
       if (v != "2" && v != "5" && v != "6" && v != "7") return "bad model code '" + v + "' (use 2, 5, 6 or 7)";
       o.model = std::stoi(v);
       return std::string();
     }},
    {"dir", 'd', "DIR", "directory that receives calculated_data (default: current)",
     [](const std::string& v, FitOptions& o) {
       o.dir = v;
       return std::string();
     }},
    {"help", 'h', nullptr, "show this text",
     [](const std::string&, FitOptions& o) {
       o.help = true;
       return std::string();
     },
     true},
};

const char* const kUsageHead =
    "Usage: orbivex-calibrate [--model 2|5|6|7] [--dir DIR] FILE\n"
    "Fits the camera matrix to the calibration points of FILE (a measure.out of the\n"
    "automatic calibration run, or a file of four-column points) and writes the\n"
    "result to DIR/calculated_data/calculated_<date>_<time>.txt.\n"
    "\n";
const char* const kUsageTail =
    "\n"
    "Examples:\n"
    "  orbivex-calibrate measured_data/measure.out\n"
    "\n"
    "  orbivex-calibrate --model 5 --dir /tmp/fit measured_data/measured_07-31-15_14-05-09.txt\n"
    "\n"
    "The matrix and the path of the result go to standard output, every other line to\n"
    "standard error.\n"
    "\n"
    "Exit status: 0 fitted, 1 the points give no result, 2 bad arguments or an unreadable file\n"
    "(one of more than 1024000 bytes, which no file of 2000 points fills, among them),\n"
    "3 fitted but the result could not be written.\n";

int Fail(const std::string& text) { return ::UsageError(kTool, text); }

int UsageError(const std::string& text) { return ::UsageError(kTool, text, "Try 'orbivex-calibrate --help'.\n"); }

// The most a measurement file can usefully hold: kMaxCalibrationPoints point
// lines and as many start and sizing lines, at 256 bytes a line (a line the
// walk writes is under 80). Reading stops there, so an endless input
// (/dev/zero, `yes |`) is refused instead of filling the disk.
constexpr size_t kMaxInputBytes = 2 * static_cast<size_t>(kMaxCalibrationPoints) * 256;
static_assert(kMaxInputBytes == 1024000, "the usage text states the limit");

// A file in the temporary folder that has no name from the start (or loses it
// at once where the file system cannot do that), so that no signal, not even
// SIGKILL, leaves it behind; -1 with errno when it cannot be made.
int NamelessTemporaryFile() {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); fd >= 0 || errno != EOPNOTSUPP)
    return fd;
  std::string pattern = (folder / "orbivex-calibrate-XXXXXX").string();
  sigset_t all, before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);  // no stop signal between naming and unnaming
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(pattern.c_str());
  const int reason = errno;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = reason;
  return fd;
}

// A private copy of the input, which the fit reads through /proc/self/fd. The
// input is read as a stream, so a pipe (`<(cat m.out)`, /dev/stdin) is taken
// too; a FIFO that no program writes reads as empty instead of hanging.
class TemporaryCopy {
 public:
  // False with the reason in error when the source cannot be read.
  bool Make(const std::string& source, std::string& error) {
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!in.Valid() || ::fstat(in.Get(), &st) != 0) {
      error = "cannot read " + source + ": " + std::strerror(errno);
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      error = "cannot read " + source + ": is a directory";
      return false;
    }
    // Opened without waiting for a writer; the reading itself may wait for data.
    ::fcntl(in.Get(), F_SETFL, ::fcntl(in.Get(), F_GETFL) & ~O_NONBLOCK);
    copy_.Reset(NamelessTemporaryFile());
    if (!copy_.Valid()) {
      error = "cannot create a temporary file: " + std::string(std::strerror(errno));
      return false;
    }
    path_ = "/proc/self/fd/" + std::to_string(copy_.Get());
    char buffer[65536];
    size_t copied = 0;
    for (ssize_t n; (n = ::read(in.Get(), buffer, sizeof buffer)) != 0; copied += n > 0 ? static_cast<size_t>(n) : 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = "cannot read " + source + ": " + std::strerror(errno);
        return false;
      }
      if (copied + static_cast<size_t>(n) > kMaxInputBytes) {
        error = "cannot read " + source + ": it holds more than " + std::to_string(kMaxInputBytes) +
                " bytes, more than a file of the " + std::to_string(kMaxCalibrationPoints) +
                " points a fit takes can hold";
        return false;
      }
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(copy_.Get(), buffer + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
          error = "cannot copy " + source + " to a temporary file: " + std::strerror(errno);
          return false;
        }
        done += w;
      }
    }
    if (copied == 0) {
      error = "cannot read " + source + ": it is empty";
      return false;
    }
    return true;
  }
  const std::string& Path() const { return path_; }

 private:
  UniqueFd copy_;
  std::string path_;
};

void PrintResult(const CalibrationResult& r) {
  std::cout << r.k11 << '\t' << r.k12 << '\t' << r.k13 << '\n'
            << 0 << '\t' << r.k22 << '\t' << r.k23 << '\n'
            << 0 << '\t' << 0 << '\t' << 1 << '\n'
            << "model " << r.modelCode << ", factor valid " << r.factorValid << ", points " << r.N << ", pairs " << r.P
            << ", zoom " << r.zoomValue << '\n';
  if (!r.calculatedFile.empty()) {
    std::error_code ec;
    std::cout << "written to " << std::filesystem::absolute(r.calculatedFile, ec).lexically_normal().string() << '\n';
  }
  std::cout << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
  FitOptions options;
  const std::string problem = ReadOptions(argc, argv, kOptions, options);
  if (!problem.empty()) return UsageError(problem);
  if (options.help) {
    std::cout << kUsageHead << OptionLines(kOptions, 20) << kUsageTail;
    return kFitted;
  }
  const int model = options.model;
  const std::string& dir = options.dir;
  if (optind + 1 != argc) return UsageError(optind == argc ? "no measurement file given" : "more than one file given");
  const std::string file = argv[optind];

  TemporaryCopy copy;
  std::string error;
  if (!copy.Make(file, error)) return Fail(error);
  if (!dir.empty() && ::chdir(dir.c_str()) != 0) return Fail("cannot enter " + dir + ": " + std::strerror(errno));

  FocalProgress progress;
  if (::isatty(STDERR_FILENO)) {
    // A long selection shows it is alive; only on a terminal, where the line can be rewritten.
    progress = [](double done) {
      std::fprintf(stderr, "\rorbivex-calibrate: choosing the starting focal length: %3d%%",
                   static_cast<int>(done * 100));
      if (done >= 1) std::fputc('\n', stderr);
    };
  }
  CalibrationResult result;
  const int fitted = Calibrate(model, result, copy.Path(), file, progress);
  if (fitted == -1) {
    std::cerr << "orbivex-calibrate: no camera matrix from the points of " << file << std::endl;
    return kNoResult;
  }
  PrintResult(result);
  if (fitted == -2) {
    std::cerr << "orbivex-calibrate: the result was not written (see above)" << std::endl;
    return kNotWritten;
  }
  return kFitted;
}
