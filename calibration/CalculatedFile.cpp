/*
 * Formats the whole result line in memory before creating the file, and reports a failed write by
 * message and empty path, which Calibrate turns into its return value -2.
 */
#include "calibration/CalculatedFile.h"

#include <sstream>

#include "calibration/DataFolders.h"
#include "calibration/MessageSink.h"
#include "calibration/TextRecords.h"

std::string WriteCalculated(const CalibrationResult& r) {
  if (!EnsureFolder(kCalculatedFolder)) return {};
  std::ostringstream line;
  WriteRecordLine(UseFileNumbers(line), r.k11, r.k22, r.k12, r.k13, r.k23, 0, r.zoomValue, r.modelCode, r.factorValid,
                  r.N);
  std::string error;
  std::string path = WriteNewTimeStampedFile(kCalculatedFolder, "calculated_", line.str(), error);
  if (path.empty()) ShowMessage(error);
  return path;
}
