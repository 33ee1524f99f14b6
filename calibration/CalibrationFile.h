#pragma once
// The calibration file the operator loads and saves: one record per zoom
// value, one per line, columns k11 k22 k12 k13 k23 (doubles), carried value
// (int), zoom value (double), model code, factor valid and grid points (ints):
//
//   798.512 789.904 0 23.8876 -15.8127 0 12.5 7 1 25
//   1650.2 1644.81 0 21.5 -12.25 0 25 5 1 49
//
// A file is rewritten through a temporary file beside it ("<path>.tmp") that
// replaces it only once complete, so a crash in the middle of a save leaves
// the old file whole.

#include <istream>
#include <ostream>
#include <string>

struct CalibrationRecord {
  double k11 = 0, k22 = 0, k12 = 0, k13 = 0, k23 = 0;
  int carriedValue = 0;
  double zoomValue = 0;
  int modelCode = 0;
  int factorValid = 0;
  int gridPoints = 0;
};

// False when the ten values cannot all be read.
bool ReadCalibrationRecord(std::istream& in, CalibrationRecord& record);
void WriteCalibrationRecord(std::ostream& out, const CalibrationRecord& record);

// Rewrites the file without the records whose zoom value equals zoom; the
// others keep their order, reading stops at the first record that cannot be
// read. A missing file ends as an empty one. False (with "Unable to open file
// for appending." on stderr) when the file exists but cannot be read, or the
// new file cannot be written in full.
bool RemoveZoomRecords(const std::string& path, double zoom);

// The same rewrite with record appended at the end, as one replacement of the
// file: the record of that zoom value is never missing from it.
bool ReplaceZoomRecord(const std::string& path, const CalibrationRecord& record);
