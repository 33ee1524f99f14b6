#include "calibration/MeasurementFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "calibration/CalibrationResult.h"
#include "calibration/DataFolders.h"
#include "calibration/MessageSink.h"
#include "calibration/TextRecords.h"
#include "platform/UniqueFd.h"

namespace {

constexpr const char* kOpenFailed = "Selhalo otevreni souboru";

// Start lines and sizing lines of a run: azimuth, elevation and column all 0.
bool IsRunHeader(const double* v) { return v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0; }

// The camera column as an integer; a value no int can hold reads as 0.
int CameraIndex(double v) { return v > INT_MIN - 1.0 && v < INT_MAX + 1.0 ? static_cast<int>(v) : 0; }

// The numbers of one line, appended to values; false (values untouched) when a
// field is not a finite number, with that field in bad.
bool AppendLineValues(const std::string& line, std::vector<double>& values, std::string& bad) {
  std::vector<double> parsed;
  std::istringstream fields(line);
  for (std::string field; fields >> field;) {
    double v = 0;
    const char* begin = field.data() + (field.size() > 1 && field[0] == '+' && field[1] != '-');
    const auto [end, ec] = std::from_chars(begin, field.data() + field.size(), v);
    if (ec != std::errc() || end != field.data() + field.size() || !std::isfinite(v)) {
      bad = field;
      return false;
    }
    parsed.push_back(v);
  }
  values.insert(values.end(), parsed.begin(), parsed.end());
  return true;
}

}  // namespace

int WriteMeasurement(double azimuth, double elevation, int column, int row, double focal, int camera,
                     std::string* error) {
  auto fail = [&](const std::string& path) {
    if (error) *error = path + ": " + std::strerror(errno);
    return 2;
  };
  if (!EnsureFolder(kMeasuredFolder)) {
    if (error) *error = std::string("cannot create the folder ") + kMeasuredFolder;
    return 2;
  }
  std::ostringstream text;
  WriteRecordLine(UseFileNumbers(text), azimuth, elevation, column, row, focal, camera);
  const std::string line = text.str();
  {
    UniqueFd out(::open(kMeasurementFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    struct stat before {};
    if (!out.Valid() || ::fstat(out.Get(), &before) != 0) {
      std::cerr << "Unable to open file for wrinting." << std::endl;
      return fail(kMeasurementFile);
    }
    if (!WriteAll(out.Get(), line)) {
      const int reason = errno;
      // A part of a line would join the next run's first line: the file ends where it ended.
      const bool takenBack = ::ftruncate(out.Get(), before.st_size) == 0;
      errno = reason;
      return fail(std::string(kMeasurementFile) + (takenBack ? "" : " (its last line may be cut)"));
    }
  }
  const std::string pointPath = TimeStampedPath(kMeasuredFolder, "measured_");
  UniqueFd point(::open(pointPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!point.Valid()) return fail(pointPath);
  if (!WriteAll(point.Get(), line)) {
    const int reason = errno;
    ::unlink(pointPath.c_str());  // an empty or cut point file would pass for a result
    errno = reason;
    return fail(pointPath);
  }
  return 0;
}

int WriteMeasurementNote(const std::string& text, std::string* error) {
  UniqueFd out(::open(kMeasurementFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (out.Valid() && WriteAll(out.Get(), "# " + text + "\n")) return 0;
  if (error) *error = std::string(kMeasurementFile) + ": " + std::strerror(errno);
  return 2;
}

int CountMeasurementLines(const std::string& path) {
  std::fstream file(path, std::ios::in | std::ios::out);
  if (!file) {
    ShowMessage(kOpenFailed);
    return -1;
  }
  auto lineFeeds = std::count(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>(), '\n');
  return static_cast<int>(lineFeeds) + 1;
}

int ReadMeasurements(const std::string& path, int lineCount, std::vector<MeasurementRecord>& read,
                     CalibrationResult& result, const std::string& shownAs) {
  read.clear();
  std::fstream file(path, std::ios::in | std::ios::out);
  if (!file) {
    ShowMessage(kOpenFailed);
    return -1;
  }
  std::vector<double> values;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (const size_t first = line.find_first_not_of(" \t"); first != std::string::npos && line[first] == '#')
      continue;  // a note
    std::string bad;
    if (!AppendLineValues(line, values, bad)) {
      std::cerr << (shownAs.empty() ? path : shownAs) << ": line " << number << " holds the damaged value '" << bad
                << "'; the line is skipped" << std::endl;
    }
  }

  // A leading run of at least six zeros is a run's start line (followed by
  // its sizing line when there are more): six-column records, read in groups
  // of six from the start so that every run header is met whole and skipped.
  size_t zeros = 0;
  while (zeros < values.size() && values[zeros] == 0.0) ++zeros;
  const bool sixColumns = zeros >= 6;
  const size_t width = sixColumns ? 6 : 4;

  int headerLines = 0;
  std::vector<MeasurementRecord> records;
  for (size_t at = sixColumns ? 0 : zeros; at + width <= values.size(); at += width) {
    const double* v = &values[at];
    if (sixColumns && IsRunHeader(v)) {
      ++headerLines;
      continue;
    }
    MeasurementRecord r{v[0], v[1], v[2], v[3]};
    if (sixColumns) {
      r.focal = v[4];
      r.camera = CameraIndex(v[5]);
    }
    records.push_back(r);
  }
  if (!sixColumns && zeros > 0) headerLines = 1;

  // Never more records than the file's lines can hold beside its headers.
  const int n = std::clamp(lineCount - headerLines, 0, static_cast<int>(records.size()));
  records.resize(n);
  if (sixColumns && n > 0) result.zoomValue = records.back().focal;
  read = std::move(records);
  result.N = n;
  return n;
}
