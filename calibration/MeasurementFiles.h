#pragma once
// The measurement files of the automatic calibration run.
//
// ./measured_data/measure.out, appended by every run and never truncated; one
// line per WriteMeasurement: azimuth, elevation (degrees), column, row
// (pixels), focal length, camera index. A run writes a start line of six
// zeros, a sizing line (three zeros, window width, grid step, sizing steps),
// then one line per grid point:
//
//   0 0 0 0 0 0
//   0 0 0 40 0.35156 8
//   10.0195 -2.46094 318 250 12.5 0
//   10.3711 -2.46094 295 250 12.5 0
//
// A walk cut short (the tracker stopped in the middle of it) says so in a
// note line, which the reader skips as it skips every line that starts with #:
//
//   # walk cut short: the tracker stopped after 3 of its 25 points
//
// ./measured_data/measured_<date>_<time>.txt holds the last line written
// within that second. One process at a time walks in measured_data (it holds
// the folder, see HoldFolder).
//
// A damaged value (nan, inf, 1e999, "-", a word) makes its line unreadable:
// the reader skips that line, names it on standard error and reads on.
//
// The reader takes two layouts. A file that starts with a start line holds
// six-column records; every start and sizing line (azimuth, elevation and
// column all exactly 0) in it is skipped wherever it stands, so a file of
// many runs reads as exactly the points it holds. Any other file holds
// four-column records (azimuth, elevation, column, row), read from its first
// non-zero value; a leading run of zeros is one header line.

#include <string>
#include <vector>

#include "calibration/CalibrationResult.h"

struct MeasurementRecord {
  double azimuth = 0;    // degrees
  double elevation = 0;  // degrees
  double column = 0;     // pixels
  double row = 0;        // pixels
  double focal = 0;      // focal length of the active camera
  int camera = 0;        // active camera, 0 or 1
};

inline constexpr const char* kMeasurementFile = "./measured_data/measure.out";

// 0 after writing; 2 when the line could not be written (folder, measure.out
// or the point file), with the file and the system's reason in error. A line
// that fails part-way is taken back, so the lines before it stay intact.
int WriteMeasurement(double azimuth, double elevation, int column, int row, double focal, int camera,
                     std::string* error = nullptr);

// Appends "# " + text as a note line to measure.out; 0, or 2 with the reason
// in error.
int WriteMeasurementNote(const std::string& text, std::string* error = nullptr);

// Line feeds + 1, or -1 (with the message "Selhalo otevreni souboru") when the
// file cannot be opened for reading and writing.
int CountMeasurementLines(const std::string& path);

// Fills records with at most the records that lineCount lines can hold, sets
// result.N to their number (and result.zoomValue to the last focal column of a
// six-column file); returns N, or -1 when the file cannot be opened (with the
// same message as CountMeasurementLines, records empty). Damaged lines are
// named by shownAs (the user's own name for a private copy), else by path.
int ReadMeasurements(const std::string& path, int lineCount, std::vector<MeasurementRecord>& records,
                     CalibrationResult& result, const std::string& shownAs = "");
