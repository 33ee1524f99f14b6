/*
 * Reads and writes calibration records as text, and rewrites a calibration file as a whole instead
 * of editing it in place. Both public rewrites go through RewriteCalibrationFile, which collects
 * the records to keep in memory, adds the new one if there is one, and hands the text to
 * ReplaceFile. The record reader and writer pass the same ten fields in the same order, so a
 * change to one needs the same change in the other.
 */
#include "calibration/CalibrationFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include "calibration/TextRecords.h"
#include "platform/UniqueFd.h"

namespace {

// write may take only part of the text, so each pass goes on behind the bytes already written. A
// call interrupted by a signal (EINTR) is repeated rather than counted as a failure.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes text to tempPath, flushes it to the disk and renames it over path.
bool ReplaceFile(const std::string& path, const std::string& text) {
  const std::string tempPath = path + ".tmp";
  bool written;
  {
    UniqueFd fd(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.Valid()) return false;
    // fsync has to succeed before the rename, or a crash could leave the final name on data that
    // never reached the disk.
    written = WriteAll(fd.Get(), text) && ::fsync(fd.Get()) == 0;
  }
  if (written && ::rename(tempPath.c_str(), path.c_str()) == 0) return true;
  ::unlink(tempPath.c_str());
  return false;
}

bool RewriteCalibrationFile(const std::string& path, double zoom, const CalibrationRecord* appended) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  std::ifstream in(path);
  // A missing file leaves the stream failed too, but only an existing one is an error; for a
  // missing one the loop below simply reads nothing.
  if (exists && !in) {
    std::cerr << "Unable to open file for appending." << std::endl;
    return false;
  }
  std::ostringstream kept;
  UseFileNumbers(in);
  UseFileNumbers(kept);
  for (CalibrationRecord record; ReadCalibrationRecord(in, record);) {
    // Zoom values are compared exactly: with records for 12.5 and 25, a rewrite for 25 keeps the
    // first, and one for 12.4999 keeps both.
    if (record.zoomValue != zoom) WriteCalibrationRecord(kept, record);
  }
  if (appended) WriteCalibrationRecord(kept, *appended);
  if (!ReplaceFile(path, kept.str())) {
    std::cerr << "Unable to open file for appending." << std::endl;
    return false;
  }
  return true;
}

}  // namespace

bool ReadCalibrationRecord(std::istream& in, CalibrationRecord& r) {
  return static_cast<bool>(in >> r.k11 >> r.k22 >> r.k12 >> r.k13 >> r.k23 >> r.carriedValue >> r.zoomValue >>
                           r.modelCode >> r.factorValid >> r.gridPoints);
}

void WriteCalibrationRecord(std::ostream& out, const CalibrationRecord& r) {
  WriteRecordLine(out, r.k11, r.k22, r.k12, r.k13, r.k23, r.carriedValue, r.zoomValue, r.modelCode, r.factorValid,
                  r.gridPoints);
}

bool RemoveZoomRecords(const std::string& path, double zoom) { return RewriteCalibrationFile(path, zoom, nullptr); }

bool ReplaceZoomRecord(const std::string& path, const CalibrationRecord& record) {
  return RewriteCalibrationFile(path, record.zoomValue, &record);
}
