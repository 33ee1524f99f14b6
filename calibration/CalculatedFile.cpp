/*
 * Formats one fit as a line in memory and only then creates its file, so a caller gets either a
 * path or an empty string.
 */
#include "calibration/CalculatedFile.h"

#include <sstream>

#include "calibration/CalibrationResult.h"
#include "calibration/DataFolders.h"
#include "calibration/MessageSink.h"
#include "calibration/TextRecords.h"

std::string WriteCalculated(double k11, double k22, double k12, double k13, double k23) {
  if (!EnsureFolder(kCalculatedFolder)) return {};
  const CalibrationResult& r = calibrationResult;
  std::ostringstream line;
  // Note the order: both diagonal terms, k11 and k22, come before k12.
  WriteRecordLine(UseFileNumbers(line), k11, k22, k12, k13, k23, 0, r.zoomValue, r.modelCode, r.factorValid, r.N);
  std::string error;
  std::string path = WriteNewTimeStampedFile(kCalculatedFolder, "calculated_", line.str(), error);
  if (path.empty()) ShowMessage(error);
  return path;
}
