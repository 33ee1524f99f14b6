#include "calibration/CalculatedFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "calibration/CalibrationResult.h"
#include "calibration/DataFolders.h"
#include "calibration/TextRecords.h"

std::string WriteCalculated(double k11, double k22, double k12, double k13, double k23) {
  if (!EnsureFolder(kCalculatedFolder)) return {};
  std::string path = TimeStampedPath(kCalculatedFolder, "calculated_");
  std::ofstream out(path, std::ios::trunc);
  if (!out) {
    std::cerr << path << ": " << std::strerror(errno) << std::endl;
    return {};
  }
  const CalibrationResult& r = calibrationResult;
  WriteRecordLine(UseFileNumbers(out), k11, k22, k12, k13, k23, 0, r.zoomValue, r.modelCode, r.factorValid, r.N);
  return path;
}
