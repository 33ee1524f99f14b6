#pragma once
// The file of one fit's result, ./calculated_data/calculated_<date>_<time>.txt
// (a suffix when that name is taken: calibration/DataFolders.h), created anew
// by each fit with one line: k11 k22 k12 k13 k23, the integer 0,
// zoomValue, modelCode, factorValid and the record count N:
//
//   798.512 789.904 0.132041 23.8876 -15.8127 0 12.5 7 1 25
//
#include <string>

#include "calibration/CalibrationResult.h"

// Writes the fit's result; returns the path written, or an empty string when
// the folder could not be created or the file not written (a message naming
// it and the reason).
std::string WriteCalculated(const CalibrationResult& result);
