#include "calibration/MeasurementFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "calibration/CalibrationResult.h"
#include "calibration/DataFolders.h"
#include "calibration/MessageSink.h"
#include "calibration/TextRecords.h"

std::vector<MeasurementRecord> measurementRecords;

namespace {

constexpr const char* kOpenFailed = "Selhalo otevreni souboru";

// Start lines and sizing lines of a run: azimuth, elevation and column all 0.
bool IsRunHeader(const double* v) { return v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0; }

// The camera column as an integer; a value no int can hold reads as 0.
int CameraIndex(double v) { return v > INT_MIN - 1.0 && v < INT_MAX + 1.0 ? static_cast<int>(v) : 0; }

}  // namespace

int WriteMeasurement(double azimuth, double elevation, int column, int row, double focal, int camera) {
  if (!EnsureFolder(kMeasuredFolder)) return 0;
  {
    std::ofstream out(kMeasurementFile, std::ios::app);
    if (!out) {
      std::cerr << "Unable to open file for wrinting." << std::endl;
      return 2;
    }
    WriteRecordLine(UseFileNumbers(out), azimuth, elevation, column, row, focal, camera);
  }
  std::string pointPath = TimeStampedPath(kMeasuredFolder, "measured_");
  std::ofstream point(pointPath, std::ios::trunc);
  if (!point) {
    std::cerr << pointPath << ": " << std::strerror(errno) << std::endl;
    return 0;
  }
  WriteRecordLine(UseFileNumbers(point), azimuth, elevation, column, row, focal, camera);
  return 0;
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

int ReadMeasurements(const std::string& path, int lineCount) {
  measurementRecords.clear();
  std::fstream file(path, std::ios::in | std::ios::out);
  if (!file) {
    ShowMessage(kOpenFailed);
    return -1;
  }
  UseFileNumbers(file);
  std::vector<double> values;
  for (double v; file >> v;) values.push_back(v);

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
  if (sixColumns && n > 0) calibrationResult.zoomValue = records.back().focal;
  measurementRecords = std::move(records);
  calibrationResult.N = n;
  return n;
}
